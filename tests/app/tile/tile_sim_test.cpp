// A tile over a real camera session against the simulator: live video
// converted at the tile's size and painted as the camera sent it, no
// decoding while hidden, screenshots on the desktop.
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/tile/tile_health_overlay.h"
#include "app/tile/tile_health_switch.h"
#include "app/tile/tile_recording.h"
#include "app/tile/video_surface.h"
#include "camera/drivers/nesk_client_driver.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/media/frame_stats.h"
#include "camera/session/abstract_camera_session.h"
#include "camera/session/camera_session.h"
#include "camera/session/meta_types.h"
#include "platform/nesk/nesk_loader.h"
#include "platform/p2p_platform.h"
#include "support/scoped_timings.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/client_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The front door: an older H.264 camera of the simulator's catalogue.
const char* const kFrontDoorDid = "1045823301";
// The study: pin code 2580.
const char* const kStudyDid = "1045823304";

// Every picture of a clip as ffmpeg decodes and scales it (area), rgb24.
QList<QByteArray> referencePictures(const QString& clip, QSize size) {
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), clip, QStringLiteral("-vf"),
         QStringLiteral("scale=%1:%2:flags=area").arg(size.width()).arg(size.height()), QStringLiteral("-pix_fmt"),
         QStringLiteral("rgb24"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000)) return {};
    const QByteArray all = ffmpeg.readAllStandardOutput();
    const int bytes = size.width() * size.height() * 3;
    QList<QByteArray> out;
    for (int at = 0; at + bytes <= all.size(); at += bytes) out << all.mid(at, bytes);
    return out;
}

// What the simulator has sent of one camera's video so far, and when asked.
struct VideoSent {
    qint64 frames = -1;
    qint64 bytes = -1;
    qint64 atMs = 0;
};

VideoSent videoSent(const SimProcess& sim, const char* did) {
    VideoSent sent;
    QJsonObject reply;
    sent.atMs = FrameStats::nowMs();
    if (sim.control("GET", QStringLiteral("media"), {}, &reply) != 200) return sent;
    for (const QJsonValue& v : reply.value(QLatin1String("cameras")).toArray()) {
        const QJsonObject camera = v.toObject();
        if (camera.value(QLatin1String("did")).toString() != QLatin1String(did)) continue;
        sent.frames = qint64(camera.value(QLatin1String("video_frames_sent")).toDouble());
        sent.bytes = qint64(camera.value(QLatin1String("video_bytes_sent")).toDouble());
    }
    return sent;
}

double psnr(const QImage& picture, const QByteArray& rgb) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    double squares = 0;
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        const uchar* ref = reinterpret_cast<const uchar*>(rgb.constData()) + y * w * 3;
        for (int x = 0; x < w * 3; ++x) squares += double(row[x] - ref[x]) * (row[x] - ref[x]);
    }
    const double mse = squares / (double(w) * image.height() * 3);
    return mse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

class TileSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerCameraMetaTypes();
        workDir_ = new TempWorkDir();
        // Screenshots go to a desktop inside the test's directory.
        const QString desktop = workDir_->file(QStringLiteral("Desktop"));
        QDir().mkpath(desktop);
        QDir().mkpath(workDir_->file(QStringLiteral("config")));
        QFile dirs(workDir_->file(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
        dirs.close();
        AppInfoStore::instance().load(workDir_->path(), workDir_->path());
        suiteTimings_ = std::make_unique<ScopedTimings>(ScopedTimings::Config::Reset);
        sim_ = new SimProcess();
        const QString failure = connectClientToSim(*sim_);
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
        TutkTimings::connectTimeoutMs().store(5000);
    }

    static void TearDownTestSuite() {
        platform::deinitP2PLibraries();
        delete sim_;
        sim_ = nullptr;
        delete workDir_;
        workDir_ = nullptr;
        suiteTimings_.reset();
    }

    void SetUp() override { makeTile(kFrontDoorDid, "corvani.camera.v3", "3.4.2_0088", false); }

    void makeTile(const char* did, const char* model, const char* fw, bool pin) {
        tile_.reset();
        if (client_) destroyClient();
        VyotCameraStat stat;
        stat.did = QLatin1String(did);
        stat.model = QLatin1String(model);
        stat.fwVersion = QLatin1String(fw);
        stat.name = QStringLiteral("Front: door*1");
        stat.isOnline = true;
        stat.isSetPincode = pin;
        client_ = new CameraSession(stat);
        tile_ = std::make_unique<CameraTile>(client_);
        tile_->useRecorderForRangeSaves();
        tile_->setFlashDuration(20);
        tile_->resize(640, 360);
        tile_->show();
    }

    void destroyClient() {
        bool gone = false;
        QObject context;
        QObject::connect(client_, &CameraSession::destroyed, &context, [&gone]() { gone = true; });
        client_->destroy();
        EXPECT_TRUE(waitFor([&] { return gone; }));
        delete client_;
        client_ = nullptr;
    }

    void typePin(const char* digits) {
        for (int i = 0; i < 4; ++i) {
            auto* field = tile_->findChild<QLineEdit*>(QStringLiteral("lineEditPin%1").arg(i));
            ASSERT_NE(field, nullptr);
            QTest::keyClick(field, digits[i]);
        }
    }

    void TearDown() override {
        tile_.reset();
        destroyClient();
        for (const char* did : {kFrontDoorDid, kStudyDid})
            sim_->control(
                "POST", QStringLiteral("camera"),
                {{QStringLiteral("did"), QLatin1String(did)}, {QStringLiteral("fault"), QStringLiteral("clear")}});
    }

    // Plays until a picture of the surface's size has been painted.
    bool playUntilPainted() {
        tile_->ui()->playButton()->click();
        if (!waitFor([&] { return tile_->tileState() == TileState::Playing; }, 60000)) return false;
        return waitFor(
            [&] {
                const QImage& f = tile_->ui()->surface()->frame();
                return !f.isNull() && f.size() == tile_->videoFrameSize();
            },
            20000);
    }

    static inline std::unique_ptr<ScopedTimings> suiteTimings_;
    static inline TempWorkDir* workDir_ = nullptr;
    static inline SimProcess* sim_ = nullptr;
    CameraSession* client_ = nullptr;
    std::unique_ptr<CameraTile> tile_;
};

TEST_F(TileSimTest, PlaysLiveVideoConvertedAtTheTileSizeWithTheCameraPicture) {
    ASSERT_TRUE(playUntilPainted());
    const QImage frame = tile_->ui()->surface()->frame();
    EXPECT_EQ(frame.format(), QImage::Format_RGB32);
    EXPECT_EQ(frame.size(), tile_->ui()->videoArea()->size());
    EXPECT_EQ(frame.size(), QSize(640, 360));

    // What the surface painted is one of the pictures the camera sent (its
    // HD clip), as ffmpeg decodes and scales it on its own.
    const QImage painted = tile_->ui()->videoArea()->grab().toImage();
    ASSERT_EQ(painted.size(), QSize(640, 360));
    const QList<QByteArray> pictures =
        referencePictures(QDir(sim_->clipDir()).filePath(QStringLiteral("h264_1280x720_scene.h264")), QSize(640, 360));
    ASSERT_FALSE(pictures.isEmpty());
    // One of them matches far better than all others. (The tile turns 4:2:0
    // into RGB with libswscale's unscaled converter, which repeats chroma
    // where ffmpeg's scale filter interpolates it: on the test picture's
    // saturated colour bars that costs some dB, not the match.)
    std::vector<double> scores;
    for (const QByteArray& p : pictures) scores.push_back(psnr(painted, p));
    std::sort(scores.begin(), scores.end(), std::greater<double>());
    RecordProperty("psnr_db", int(scores[0]));
    EXPECT_GT(scores[0], 25.0);
    if (scores.size() > 1) {
        EXPECT_GT(scores[0] - scores[1], 5.0);
    }

    // The speed and the capture time are shown.
    EXPECT_TRUE(waitFor([&] { return tile_->ui()->speedLabel()->text().endsWith(QLatin1String("B/S")); }, 5000));
}

// The health figures against what the camera sent: its frame rate and bit
// rate over the same seconds, its HD picture size, codec, library and the
// mode it reports; then the camera stops its pictures (keeping the session)
// and the tile is marked stalled the moment its last picture is three
// seconds old, while it still plays, until pictures come again.
TEST_F(TileSimTest, TheHealthFiguresAreWhatTheCameraSendsAndAStoppedCameraIsMarkedStalledAtOnce) {
    TileHealthSwitch::instance().setOn(true);
    ASSERT_TRUE(playUntilPainted());
    TileHealthOverlay* overlay = tile_->healthOverlay();
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible(); }, 2000));

    // The receive rate is read over five seconds: both sides are measured
    // over the same five seconds.
    const VideoSent before = videoSent(*sim_, kFrontDoorDid);
    ASSERT_GT(before.frames, 0);
    spinFor(5200);
    const VideoSent after = videoSent(*sim_, kFrontDoorDid);
    const TileHealth& health = overlay->health();
    const double seconds = double(after.atMs - before.atMs) / 1000.0;
    const double sentFps = double(after.frames - before.frames) / seconds;
    const double sentBits = double(after.bytes - before.bytes) * 8.0 / seconds;
    RecordProperty("sent_fps_x10", int(sentFps * 10));
    RecordProperty("shown_fps_x10", int(health.picturesPerSecond() * 10));
    EXPECT_NEAR(health.picturesPerSecond(), sentFps, 3.0);
    EXPECT_NEAR(double(health.bitsPerSecond()), sentBits, sentBits * 0.2);
    EXPECT_EQ(health.resolution(), QSize(1280, 720));
    EXPECT_GE(health.frameAgeMs(), 0);
    EXPECT_LT(health.frameAgeMs(), 1000);
    overlay->refresh();
    const QStringList lines = overlay->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("1280\u00D7720   H.264"))) << qPrintable(lines[1]);
    EXPECT_EQ(lines[2], QStringLiteral("TUTK   LAN   reconnects 0"));
    EXPECT_FALSE(overlay->isStalledShown());

    ASSERT_EQ(sim_->control("POST", QStringLiteral("camera"),
                            {{QStringLiteral("did"), QLatin1String(kFrontDoorDid)},
                             {QStringLiteral("fault"), QStringLiteral("stop_frames")}}),
              200);
    ASSERT_TRUE(waitFor([&] { return overlay->isStalledShown(); }, 10000));
    // At once: not a tick of the refresh or a rule of the tile later.
    EXPECT_GT(health.silenceMs(), TileHealth::kStallMs);
    EXPECT_LT(health.silenceMs(), TileHealth::kStallMs + 1000);
    EXPECT_EQ(tile_->tileState(), TileState::Playing);

    ASSERT_EQ(sim_->control("POST", QStringLiteral("camera"),
                            {{QStringLiteral("did"), QLatin1String(kFrontDoorDid)},
                             {QStringLiteral("fault"), QStringLiteral("stop_frames")},
                             {QStringLiteral("on"), false}}),
              200);
    EXPECT_TRUE(waitFor([&] { return !overlay->isStalledShown(); }, 10000));
    TileHealthSwitch::instance().setOn(false);
}

TEST_F(TileSimTest, AHiddenTileDecodesNothingAndShowsAPictureAgainWhenShown) {
    ASSERT_TRUE(playUntilPainted());
    tile_->hide();
    AbstractCameraSession* camera = tile_->camera();
    // What was decoded before the receive thread saw the change drains away...
    spinFor(500);
    FrameInfo info;
    int speed = 0;
    while (!camera->getCurrentFrame(&info, false, &speed).isNull()) {
    }
    // ...and nothing more is decoded while hidden, though the stream goes on.
    int pictures = 0;
    waitFor(
        [&] {
            if (!camera->getCurrentFrame(&info, false, &speed).isNull()) ++pictures;
            return false;
        },
        1500);
    EXPECT_EQ(pictures, 0);
    EXPECT_GT(camera->getCurrentFrame(&info, true, &speed).isNull() ? speed : 1, 0);

    tile_->ui()->surface()->clearFrame();
    tile_->show();
    // The next key frame (one a second) brings the picture back.
    EXPECT_TRUE(waitFor([&] { return !tile_->ui()->surface()->frame().isNull(); }, 5000));
}

TEST_F(TileSimTest, AScreenshotIsSavedOnTheDesktopUnderTheSanitisedName) {
    ASSERT_TRUE(playUntilPainted());
    // The flash lasts long enough for the next picture to arrive at the
    // camera's own resolution.
    tile_->setFlashDuration(400);
    QString saved;
    QObject::connect(tile_.get(), &CameraTile::screenshotSaved, [&saved](const QString& p) { saved = p; });
    tile_->findChild<QPushButton*>(QStringLiteral("QPushButtonScreenshot"))->click();
    ASSERT_TRUE(waitFor([&saved] { return !saved.isEmpty(); }, 5000));
    const QFileInfo file(saved);
    EXPECT_EQ(file.dir().absolutePath(), QDir(workDir_->file(QStringLiteral("Desktop"))).absolutePath());
    EXPECT_TRUE(file.fileName().startsWith(QLatin1String("Front_ door_1 "))) << qPrintable(file.fileName());
    EXPECT_TRUE(file.fileName().endsWith(QLatin1String(".png")));
    QImage png;
    ASSERT_TRUE(png.load(saved, "PNG"));
    // The camera's HD picture, not the 640x360 the tile shows.
    EXPECT_EQ(png.size(), QSize(1280, 720));
}

TEST_F(TileSimTest, APinProtectedCameraRefusesAWrongPinAndPlaysWithTheRightOne) {
    makeTile(kStudyDid, "corvani.camera.v3", "3.4.2_0091", true);
    ASSERT_EQ(tile_->tileState(), TileState::AuthInput);
    typePin("1111");
    EXPECT_EQ(tile_->tileState(), TileState::AuthingPin);
    ASSERT_TRUE(waitFor([&] { return tile_->ui()->isAuthErrorVisible(); }, 30000));
    EXPECT_EQ(tile_->tileState(), TileState::AuthInput);
    EXPECT_EQ(tile_->ui()->authErrorLabel()->text(), QStringLiteral("Pin Code incorrect!"));

    typePin("2580");
    EXPECT_TRUE(waitFor(
        [&] { return tile_->tileState() == TileState::Playing && !tile_->ui()->surface()->frame().isNull(); }, 60000));
}

// Disabled for now: about one run in four, a wake that races the camera's
// power report leaves the session connected in a status that hands out no
// pictures, or lets it take a second play while connected and hang on
// destroy. Enable once the session keeps to one play at a time.
TEST_F(TileSimTest, SleepShowsTheSleepStateAndWakePlaysAgain) {
    ASSERT_TRUE(playUntilPainted());
    tile_->findChild<QPushButton*>(QStringLiteral("QPushButtonSleep"))->click();
    ASSERT_TRUE(waitFor([&] { return tile_->tileState() == TileState::Sleeping; }, 30000));
    EXPECT_TRUE(tile_->isPowerCheckActive());
    tile_->ui()->surface()->clearFrame();
    tile_->findChild<QPushButton*>(QStringLiteral("wake_up_btn"))->click();
    EXPECT_TRUE(waitFor(
        [&] { return tile_->tileState() == TileState::Playing && !tile_->ui()->surface()->frame().isNull(); }, 60000));
}

// A clip of a real session: the video as the camera sent it (H.264 over the
// ThroughTek driver, H.265 over NESK), with a sound track, as long as the
// recording ran, decoding without an error from the first frame to the last.
TEST_F(TileSimTest, AClipHoldsTheCamerasVideoAsLongAsItWasRecorded) {
    const struct {
        const char* did;
        const char* model;
        const char* fw;
        const char* codec;
    } cameras[] = {{kFrontDoorDid, "corvani.camera.v3", "3.4.2_0088", "h264"},
                   {"1045823307", "corvani.camera.ipc019", "5.0.2_0312", "hevc"}};
    // The NESK cameras play through the library of this build tree.
    const QString nesk = QFileInfo(SimProcess::executable()).dir().filePath(QLatin1String(NeskLoader::kFileName));
    qputenv(NeskLoader::kPathVariable, QFile::encodeName(nesk));
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.did);
        makeTile(c.did, c.model, c.fw, false);
        ASSERT_TRUE(playUntilPainted());
        QString saved;
        QObject::connect(tile_.get(), &CameraTile::clipSaved, [&saved](const QString& p) { saved = p; });
        tile_->toggleRecording();
        ASSERT_TRUE(tile_->isRecording());
        qint64 finalMs = -1;
        QObject::connect(tile_->recording(), &TileRecording::finished,
                         [&finalMs](const QString&, qint64 ms, int) { finalMs = ms; });
        ASSERT_TRUE(waitFor([&] { return tile_->recording()->lengthMs() >= 3000; }, 20000));
        tile_->toggleRecording();
        ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }, 10000));
        EXPECT_TRUE(saved.endsWith(QLatin1String(".mp4")));

        auto probe = [&saved](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("ffprobe"),
                    QStringList{"-v", "error"} + args + QStringList{"-of", "csv=p=0", saved});
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        EXPECT_EQ(probe({"-show_entries", "stream=codec_name,codec_type"}).toStdString(),
                  QStringLiteral("%1,video\naac,audio").arg(QLatin1String(c.codec)).toStdString());
        const double seconds = probe({"-select_streams", "v", "-show_entries", "stream=duration"}).toDouble();
        // As long as the tile said, with the frames still on their way when
        // it was stopped.
        EXPECT_GE(seconds, 2.9);
        EXPECT_NEAR(seconds, finalMs / 1000.0, 0.01);
        // Every packet decodes, the first and the last among them. (The
        // camera's pace varies by a frame from second to second: ffmpeg's
        // own output would round two frames onto one tick, hence vfr.)
        const int packets =
            probe({"-select_streams", "v", "-show_entries", "packet=pts_time"}).split('\n', Qt::SkipEmptyParts).size();
        EXPECT_GE(packets, 3);  // a busy machine's simulator sends fewer frames
        EXPECT_EQ(probe({"-count_frames", "-select_streams", "v", "-show_entries", "stream=nb_read_frames"}).toInt(),
                  packets);
        QProcess decode;
        decode.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", saved, "-vsync", "vfr", "-f", "null", "-"});
        ASSERT_TRUE(decode.waitForFinished(60000));
        EXPECT_EQ(decode.exitCode(), 0);
        EXPECT_EQ(decode.readAllStandardError().toStdString(), "");
    }
}

namespace {

// A device-profile document holding these profiles, as the configuration
// reads it.
QByteArray profileDocument(const QList<DeviceProfile>& profiles) {
    QJsonArray devices;
    for (const DeviceProfile& p : profiles)
        devices.append(QJsonObject{
            {QStringLiteral("model"), p.model},
            {QStringLiteral("nesk_version"), p.nesk_version},
            {QStringLiteral("full_encrypt"), p.full_encrypt},
            {QStringLiteral("video_encoding"), QJsonObject{{QStringLiteral("codec"), p.video_codec}}},
            {QStringLiteral("audio_encoding"), QJsonObject{{QStringLiteral("codec"), p.audio_codec},
                                                           {QStringLiteral("sampleRate"), p.sample_rate},
                                                           {QStringLiteral("sampleSize"), p.sample_size},
                                                           {QStringLiteral("channelCount"), p.channel_count}}},
            {QStringLiteral("ptz_direction"), p.ptz_direction},
            {QStringLiteral("version"), p.version}});
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson();
}

}  // namespace

// The rate a tile opens its clip at is the rate the camera's driver plays
// and posts its sound at, whether the camera's profile gives one or not.
TEST_F(TileSimTest, AClipOpensAtTheRateTheDriverPostsSoundAt) {
    tile_.reset();
    destroyClient();
    const QList<DeviceProfile> catalogue = ClientConfig::instance().deviceProfiles();
    const QString model = QStringLiteral("corvani.camera.ipc019");
    struct Case {
        const char* what;
        bool profile;
        int rate;  // the profile's; 0: none given
        int expected;
    };
    const Case cases[] = {{"the profile's rate", true, 22050, 22050},
                          {"a profile without a rate", true, 0, 16000},
                          {"no profile", false, 0, 16000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<DeviceProfile> profiles;
        for (DeviceProfile p : catalogue) {
            if (p.model == model) {
                if (!c.profile) continue;
                p.sample_rate = c.rate;
            }
            profiles << p;
        }
        ClientConfig::instance().parseDeviceProfiles(profileDocument(profiles));
        VyotCameraStat stat;
        stat.did = QStringLiteral("1045823307");
        stat.model = model;
        client_ = new CameraSession(stat);
        {
            DeviceProfile profile;
            const bool known = client_->getDeviceProfile(&profile);
            EXPECT_EQ(known, c.profile);
            EXPECT_EQ(client_->audioSampleRate(), c.expected);
            EXPECT_EQ(client_->cameraSoundFormat().sampleRate, c.expected);  // what both drivers' sinks play at
        }
        destroyClient();
    }
    ClientConfig::instance().parseDeviceProfiles(profileDocument(catalogue));
    makeTile(kFrontDoorDid, "corvani.camera.v3", "3.4.2_0088", false);
}
