// The NESK driver's fixed rules: codec numbering, sound format fallbacks,
// the playback command, library errors in each connection state, and a
// library that cannot be loaded.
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

// A library error ends the connection in the session's own states: a connect
// waiting for the library ends (offline only for the library's code 4), a
// play fails only for a camera gone out of reach, and a closed connection
// stays as it is.
TEST(NeskDriverRules, LibraryErrorsMoveTheConnectionState) {
    struct Case {
        const char* what;
        ConnectStatus now;
        int32_t code;
        ConnectStatus next;
        bool endsConnect;
        bool failsPlay;
        int connectResult;  // of a connect that waited in `now`
    };
    const Case cases[] = {
        {"unreachable while connecting", ConnectStatus::Connecting, 4, ConnectStatus::Disconnected, true, false,
         NESKClientDriver::kErrOffline},
        {"refused while connecting", ConnectStatus::Connecting, 3, ConnectStatus::Disconnected, true, false, 0},
        {"unreachable while playing", ConnectStatus::Connected, 4, ConnectStatus::Disconnected, false, true, 0},
        {"other error while playing", ConnectStatus::Connected, 3, ConnectStatus::Disconnected, false, false, 0},
        {"unreachable once closed", ConnectStatus::Disconnected, 4, ConnectStatus::Disconnected, false, false, 0},
    };
    for (const Case& k : cases) {
        const NESKClientDriver::ErrorStep step = NESKClientDriver::afterError(k.now, k.code);
        EXPECT_EQ(int(step.next), int(k.next)) << k.what;
        EXPECT_EQ(step.endsConnect, k.endsConnect) << k.what;
        EXPECT_EQ(step.failsPlay, k.failsPlay) << k.what;
        if (step.endsConnect) {
            EXPECT_EQ(NESKClientDriver::connectResult(step.next, k.code), k.connectResult) << k.what;
        }
    }
    // A connect the library answered.
    EXPECT_EQ(NESKClientDriver::connectResult(ConnectStatus::Connected, 0), 0);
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
        EXPECT_EQ(d.play(&buffer, VideoQuality::HD, false), -1);
        EXPECT_EQ(d.stopPlay(), 0);
    }
}
