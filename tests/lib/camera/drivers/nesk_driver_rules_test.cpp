// The NESK driver's fixed rules: codec numbering, sound format fallbacks,
// the playback command, and a library that cannot be loaded.
#include "camera/drivers/nesk_client_driver.h"
#include "camera/media/sound_sink.h"
#include "camera/media/video_buffer.h"
#include "nesk_test_env.h"
#include "utils/device_profile.h"
#include "utils/sound_format.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nesktest;

TEST(NeskDriverRules, LibraryCodecsMapToTheMediaNumbering) {
    const std::pair<quint32, int> table[] = {{1, 76},     {4, 78},     {5, 80},     {1024, 140},
                                             {1026, 137}, {1027, 138}, {1029, 136}, {1030, 142}};
    for (const auto& [library, media] : table) EXPECT_EQ(NESKClientDriver::mapCodec(library), media) << library;
}

TEST(NeskDriverRules, SoundFormatComesFromTheProfileOrTheModel) {
    DeviceProfile p;
    p.sample_rate = 44100;
    p.sample_size = 16;
    p.channel_count = 2;
    DeviceProfile noRate;
    noRate.sample_size = 8;
    struct Case {
        const char* model;
        const DeviceProfile* profile;
        int rate;
        int channels;
    };
    const Case cases[] = {{"corvani.camera.ipc019", nullptr, 16000, 1}, {"corvani.camera.ipc019b", nullptr, 16000, 1},
                          {"Corvani.camera.ipc019", nullptr, 8000, 1},  {"corvani.camera.v9", nullptr, 8000, 1},
                          {"corvani.camera.v9", &p, 44100, 2},          {"corvani.camera.ipc019", &noRate, 16000, 1},
                          {"corvani.camera.v9", &noRate, 8000, 1}};
    for (const Case& k : cases) {
        // The format the driver's sound sink plays in.
        const QAudioFormat f = SoundSink::outputFormat(soundFormat(QLatin1String(k.model), k.profile));
        EXPECT_EQ(f.sampleRate(), k.rate) << k.model;
        EXPECT_EQ(f.channelCount(), k.channels) << k.model;
        EXPECT_EQ(f.sampleSize(), 16) << k.model;
    }
}

TEST(NeskDriverRules, PlaybackSwitchesToLiveOnlyWithoutAnEnd) {
    const QJsonObject open = QJsonDocument::fromJson(NESKClientDriver::playbackPayload(1000, 5, 0)).object();
    EXPECT_EQ(open, (QJsonObject{{QStringLiteral("sessionid"), 1000},
                                 {QStringLiteral("starttime"), 1000},
                                 {QStringLiteral("endtime"), 0},
                                 {QStringLiteral("autoswitchtolive"), true},
                                 {QStringLiteral("offset"), 5}}));
    const QJsonObject bounded = QJsonDocument::fromJson(NESKClientDriver::playbackPayload(1000, 0, 1200)).object();
    EXPECT_FALSE(bounded.value(QLatin1String("autoswitchtolive")).toBool());
}

// This program never loads the real library, so each case is tried afresh.
TEST(NeskDriverRules, AMissingLibraryIsAClearConnectFailure) {
    QTemporaryDir dir;
    struct Case {
        QString path;
        const char* logged;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("libnesk.so")), "cannot load the NESK library"},
        {QStringLiteral(ULO_TEST_PLAIN_SHARED_LIBRARY), "has no entry point nesk_entry_92"},
    };
    for (const Case& k : cases) {
        qputenv("ULOCAMERA_NESK_LIBRARY", QFile::encodeName(k.path));
        Messages log;
        Owner owner(QStringLiteral("1045823307"), QStringLiteral("corvani.camera.ipc019"));
        NESKClientDriver d(&owner);
        EXPECT_EQ(d.connCamera(), NESKClientDriver::kErrNoLibrary) << qPrintable(k.path);
        EXPECT_FALSE(d.isConnected());
        EXPECT_TRUE(log.contains(QLatin1String(k.logged))) << qPrintable(k.path);
        VideoBuffer buffer(false, QByteArray());
        EXPECT_EQ(d.play(&buffer, 2, false), -1);
        EXPECT_EQ(d.stopPlay(), 0);
    }
}
