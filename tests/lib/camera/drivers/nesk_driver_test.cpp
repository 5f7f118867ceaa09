// The NESK driver against the simulator's cloud and NESK cameras, through
// the libnesk.so of the build tree.
#include "camera/drivers/nesk_client_driver.h"
#include "camera/media/audio_device.h"
#include "camera/media/clip_input.h"
#include "camera/media/clip_recorder.h"
#include "camera/media/clip_tap.h"
#include "camera/media/sound_sink.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "nesk_api.h"
#include "nesk_test_env.h"
#include "support/scoped_timings.h"
#include "utils/client_config.h"
#include "utils/sound_format.h"

#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

using namespace nesktest;

namespace {

// Values of a driver signal, recorded on the emitting (library) thread.
template <typename T>
class Recorded {
public:
    void add(const T& v) {
        std::lock_guard<std::mutex> lock(m_);
        values_ << v;
    }
    QList<T> values() const {
        std::lock_guard<std::mutex> lock(m_);
        return values_;
    }
    int count() const { return values().size(); }

private:
    mutable std::mutex m_;
    QList<T> values_;
};

class NeskDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        useBuiltLibrary();
        suiteTimings_ = std::make_unique<ScopedTimings>();
        NeskTimings::audioOutput().store(false);
        NeskTimings::connectTimeoutMs().store(30000);
        NeskTimings::socketConnectMs().store(1000);
        NeskTimings::silenceTimeoutMs().store(10000);
    }
    static void TearDownTestSuite() {
        SimEnv::instance().shutdown();
        suiteTimings_.reset();
    }

    void SetUp() override { ASSERT_TRUE(SimEnv::instance().ready()) << qPrintable(SimEnv::instance().error()); }

    void TearDown() override {
        SimEnv::instance().camera(QLatin1String(kBackYard), {{QStringLiteral("fault"), QStringLiteral("clear")}});
        SimEnv::instance().camera(QLatin1String(kBackYard),
                                  {{QStringLiteral("online"), true}, {QStringLiteral("asleep"), false}});
        SimEnv::instance().control(QStringLiteral("nesk_rpc"), {{QStringLiteral("code"), 0}});
    }

    std::unique_ptr<NESKClientDriver> driver() { return std::make_unique<NESKClientDriver>(&owner_); }

    // Frames taken from the buffer until pred holds for one (or the deadline).
    static bool takeUntil(VideoBuffer& buffer, const std::function<bool(const FrameInfo&)>& pred, int ms = 30000) {
        bool found = false;
        return waitFor(
            [&] {
                while (!found) {
                    FrameInfo info;
                    if (buffer.takeFrame(info).isNull()) break;
                    found = pred(info);
                }
                return found;
            },
            ms);
    }

    static inline std::unique_ptr<ScopedTimings> suiteTimings_;
    ScopedTimings timings_;  // what one test changes
    Owner owner_{QLatin1String(kBackYard), QLatin1String(kBackYardModel)};
};

TEST_F(NeskDriverTest, PlaysLiveWithSoundQualityPlaybackMotorAndTimeline) {
    Messages log;
    Recorded<QVector<RecordFileHeader>> timeline;
    Recorded<int> failed;
    auto d = driver();
    QObject::connect(d.get(), &NESKClientDriver::timeLineReady,
                     [&](const QVector<RecordFileHeader>& v) { timeline.add(v); });
    QObject::connect(d.get(), &NESKClientDriver::failed, [&](int e) { failed.add(e); });
    ASSERT_EQ(d->connCamera(), 0);
    EXPECT_TRUE(d->isConnected());

    VideoBuffer buffer(true, QByteArray());
    ASSERT_EQ(d->play(&buffer, VideoQuality::HD, true), 0);
    const quint32 started = quint32(QDateTime::currentSecsSinceEpoch());
    int live = 0;
    EXPECT_TRUE(takeUntil(buffer, [&](const FrameInfo& i) {
        EXPECT_EQ(QSize(i.width, i.height), QSize(1280, 720));
        EXPECT_GE(i.timestamp + 5, started);
        return ++live >= 15;
    }));

    // The tone reaches the sink's device (mono 16-bit at the profile's 16000 Hz).
    SoundSink* player = d->soundSink();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->device()->audioFormat().sampleRate(), 16000);
    EXPECT_TRUE(waitFor([&] { return player->device()->bufferedBytes() > 0; }));

    // The recordings list arrives as 8-byte records, oldest first.
    ASSERT_TRUE(waitFor([&] { return timeline.count() == 1; }));
    const QVector<RecordFileHeader> records = timeline.values().at(0);
    ASSERT_FALSE(records.isEmpty());
    for (int i = 1; i < records.size(); ++i) EXPECT_GT(records[i].start, records[i - 1].start);
    EXPECT_GT(records.last().length, 0);

    d->setVideoQuality(VideoQuality::SD);
    EXPECT_TRUE(takeUntil(buffer, [](const FrameInfo& i) { return i.width == 640 && i.height == 360; }));

    // Playback shows the recording's time; start 0 returns to live.
    const RecordFileHeader r = records.at(records.size() / 2);
    d->setPlayTime(int(r.start), 0, 0);
    EXPECT_TRUE(takeUntil(
        buffer, [&](const FrameInfo& i) { return i.timestamp >= r.start && i.timestamp <= r.start + r.length; }));
    d->setPlayTime(0, 0, 0);
    EXPECT_TRUE(takeUntil(buffer, [&](const FrameInfo& i) { return i.timestamp + 5 >= started; }));
    EXPECT_TRUE(log.contains(QStringLiteral("camera 1045823307: realtime play")));

    d->controlMotor(1);
    EXPECT_TRUE(waitFor([&] { return log.contains(QStringLiteral("handleNESKCmdCallback, 274")); }));

    // Hiding the video decodes nothing; showing it again resumes from the
    // frames kept since the last key frame, and the stream goes on.
    buffer.setShowVideo(false);
    spin(300);
    while (!buffer.takeFrame(*std::make_unique<FrameInfo>()).isNull()) {
    }
    buffer.setShowVideo(true);
    EXPECT_TRUE(takeUntil(buffer, [](const FrameInfo& i) { return i.flag; }));

    EXPECT_EQ(d->stopAudio(), 0);
    EXPECT_EQ(d->soundSink(), nullptr);
    EXPECT_EQ(d->stopPlay(), 0);
    EXPECT_FALSE(d->isConnected());
    EXPECT_EQ(failed.count(), 0);
}

// The catalogue's NESK camera without a microphone (Workshop): its picture
// plays, and sound asked for brings nothing to the player.
TEST_F(NeskDriverTest, CameraWithoutSoundPlaysItsPictureOnly) {
    Owner workshop{QStringLiteral("1045823312"), QStringLiteral("corvani.camera.ipc027")};
    NESKClientDriver d(&workshop);
    ASSERT_EQ(d.connCamera(), 0);
    VideoBuffer buffer(false, QByteArray());
    ASSERT_EQ(d.play(&buffer, VideoQuality::HD, true), 0);
    SoundSink* player = d.soundSink();
    ASSERT_NE(player, nullptr);
    // More than a second of pictures; a camera with sound sends a frame of it every 20 ms.
    int frames = 0;
    EXPECT_TRUE(takeUntil(buffer, [&](const FrameInfo&) { return ++frames >= 20; }));
    EXPECT_EQ(player->device()->bufferedBytes(), 0);
    EXPECT_EQ(d.stopPlay(), 0);
}

// A camera session whose device profile is the test's, and whose sound and
// pictures go to a clip, as a tile's session does.
class ProfiledOwner : public Owner {
public:
    ProfiledOwner(const QString& did, const QString& model, const DeviceProfile* profile)
        : Owner(did, model), known_(profile != nullptr) {
        if (profile) profile_ = *profile;
    }
    bool getDeviceProfile(DeviceProfile* out) const override {
        if (known_ && out) *out = profile_;
        return known_;
    }
    std::shared_ptr<ClipTap> clipTap() const override { return tap_; }

private:
    bool known_;
    DeviceProfile profile_;
    std::shared_ptr<ClipTap> tap_ = std::make_shared<ClipTap>();
};

// Whatever the camera's profile says of its sound, or does not, the sound
// the driver posts comes at the rate the clip's track runs at (the rate a
// tile opens its clip at: soundFormat()), and the clip holds the camera's
// tone, not silence.
TEST_F(NeskDriverTest, TheSoundPostedToAClipIsAtTheRateOfItsTrack) {
    DeviceProfile catalogue;
    ASSERT_TRUE(ClientConfig::instance().getDeviceProfile(QLatin1String(kBackYardModel), &catalogue));
    DeviceProfile noRate = catalogue;
    noRate.sample_rate = 0;
    noRate.sample_size = 0;
    noRate.channel_count = 0;
    struct Case {
        const char* what;
        const char* model;
        const DeviceProfile* profile;
        int rate;
    };
    const Case cases[] = {{"the catalogue's profile", kBackYardModel, &catalogue, 16000},
                          {"no profile", kBackYardModel, nullptr, 16000},
                          {"a profile without a rate", kBackYardModel, &noRate, 16000},
                          {"another model without a profile", "corvani.camera.v9", nullptr, 8000}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfiledOwner owner(QLatin1String(kBackYard), QLatin1String(c.model), c.profile);
        const int clipRate = soundFormat(owner.model(), c.profile).sampleRate;
        EXPECT_EQ(clipRate, c.rate);
        ClipRecorder recorder;
        QString saved;
        QObject::connect(&recorder, &ClipRecorder::finished, [&saved](const QString& path, qint64, int) {
            saved = path.isEmpty() ? QStringLiteral("-") : path;
        });
        const QString path = dir.filePath(QLatin1String(c.model) + QString::number(&c - cases) + ".mp4");
        ASSERT_TRUE(recorder.start(path, clipRate));
        owner.clipTap()->setInput(recorder.input());

        NESKClientDriver d(&owner);
        ASSERT_EQ(d.connCamera(), 0);
        VideoBuffer buffer(true, QByteArray());
        buffer.setClipTap(owner.clipTap());
        ASSERT_EQ(d.play(&buffer, VideoQuality::HD, true), 0);
        SoundSink* player = d.soundSink();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->device()->audioFormat().sampleRate(), clipRate);
        EXPECT_TRUE(takeUntil(buffer, [&](const FrameInfo&) { return recorder.lengthMs() >= 2500; }));
        owner.clipTap()->setInput(nullptr);
        recorder.stop();
        EXPECT_EQ(d.stopPlay(), 0);
        ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }));
        const media_test::ClipSound sound = media_test::clipSound(path);
        EXPECT_EQ(sound.rate, clipRate);
        EXPECT_GT(sound.peak(), 1000) << "the clip's sound is silent";
    }
}

TEST_F(NeskDriverTest, ConnectFailuresMapToTheirResults) {
    struct Case {
        const char* what;
        QJsonObject camera;  // control "camera" arguments
        int rpcCode;         // control "nesk_rpc"
        int result;
        const char* logged;
    };
    const Case cases[] = {
        {"library code 4 while connecting",
         {{QStringLiteral("fault"), QStringLiteral("connect_error")}},
         0,
         1001,
         "handleNESKErrorCallback, 1045823307, 4"},
        {"camera asleep", {{QStringLiteral("asleep"), true}}, 0, 1001, "handleNESKErrorCallback, 1045823307, 4"},
        {"camera refuses",
         {{QStringLiteral("fault"), QStringLiteral("refuse_connect")}},
         0,
         0,
         "handleNESKErrorCallback, 1045823307, 3"},
        {"cloud refuses the RPC", {}, 5, 0, "nesk rpc handle failed, nesk/connect_ticket, refused, 5"},
        {"camera address drops connects (at the socket bound)",
         {{QStringLiteral("fault"), QStringLiteral("drop_connects")}},
         0,
         1001,
         "handleNESKErrorCallback, 1045823307, 4"},
    };
    for (const Case& k : cases) {
        Messages log;
        if (!k.camera.isEmpty()) {
            ASSERT_EQ(SimEnv::instance().camera(QLatin1String(kBackYard), k.camera), 200);
        }
        SimEnv::instance().control(QStringLiteral("nesk_rpc"), {{QStringLiteral("code"), k.rpcCode}});
        auto d = driver();
        EXPECT_EQ(d->connCamera(), k.result) << k.what;
        EXPECT_FALSE(d->isConnected()) << k.what;
        EXPECT_TRUE(waitFor([&] { return log.contains(QLatin1String(k.logged)); }, 5000)) << k.what;
        // Nothing plays on a failed session.
        VideoBuffer buffer(true, QByteArray());
        EXPECT_EQ(d->play(&buffer, VideoQuality::HD, false), -1) << k.what;
        d->stopPlay();
        TearDown();
    }
}

TEST_F(NeskDriverTest, AConnectWithoutAnswerEndsAtItsBoundOrOnAbort) {
    ASSERT_EQ(SimEnv::instance().camera(QLatin1String(kBackYard),
                                        {{QStringLiteral("fault"), QStringLiteral("ignore_connect")}}),
              200);
    NeskTimings::connectTimeoutMs().store(1500);
    auto d = driver();
    EXPECT_EQ(d->connCamera(), NESKClientDriver::kErrConnectTimeout);
    EXPECT_FALSE(d->isConnected());

    NeskTimings::connectTimeoutMs().store(120000);  // only the abort can end this one
    auto e = driver();
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        e->abort();
    });
    EXPECT_EQ(e->connCamera(), NESKClientDriver::kErrAborted);
    aborter.join();
}

TEST_F(NeskDriverTest, AbortEndsAConnectToAnAddressThatDropsConnectsAtOnce) {
    // Stop and destroy of the camera client abort the connect; the worker
    // thread must not wait for the kernel to give up on the address.
    ASSERT_EQ(SimEnv::instance().camera(QLatin1String(kBackYard),
                                        {{QStringLiteral("fault"), QStringLiteral("drop_connects")}}),
              200);
    NeskTimings::connectTimeoutMs().store(120000);
    NeskTimings::socketConnectMs().store(120000);
    Messages log;
    auto d = driver();
    std::atomic<qint64> returnedAt{0};
    int result = 0;
    std::thread connecting([&] {
        result = d->connCamera();
        returnedAt.store(QDateTime::currentMSecsSinceEpoch());
    });
    // The ticket has been asked for and answered: the library is at the camera's address.
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("InvokeRPCProcessRunnable auto delete")); }));
    spin(300);
    const qint64 abortedAt = QDateTime::currentMSecsSinceEpoch();
    d->abort();
    EXPECT_TRUE(waitFor([&] { return returnedAt.load() != 0; }, 5000));
    connecting.join();
    EXPECT_EQ(result, NESKClientDriver::kErrAborted);
    EXPECT_LT(returnedAt.load() - abortedAt, 1500);
}

TEST_F(NeskDriverTest, ACameraThatFallsSilentFailsThePlay) {
    NeskTimings::silenceTimeoutMs().store(1500);
    Recorded<int> failed;
    auto d = driver();
    QObject::connect(d.get(), &NESKClientDriver::failed, [&](int e) { failed.add(e); });
    ASSERT_EQ(d->connCamera(), 0);
    VideoBuffer buffer(true, QByteArray());
    ASSERT_EQ(d->play(&buffer, VideoQuality::HD, false), 0);
    ASSERT_TRUE(takeUntil(buffer, [](const FrameInfo&) { return true; }));
    ASSERT_EQ(
        SimEnv::instance().camera(QLatin1String(kBackYard), {{QStringLiteral("fault"), QStringLiteral("silent")}}),
        200);
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }, 10000));
    EXPECT_EQ(failed.values(), QList<int>{0});
    EXPECT_FALSE(d->isConnected());
    d->stopPlay();
}

TEST_F(NeskDriverTest, FramesAreTakenOnlyOnceConnected) {
    // A frame handed to the callback as the library would: while the session
    // is still connecting it is not even counted; once connected it is.
    const QByteArray bytes(4000, '\x11');
    NeskFrameHeader h{};
    h.length = quint32(bytes.size());
    h.codec = 5;
    h.flags = 1;
    auto deliver = [&](quint32 session) {
        NESKClientDriver::onMediaFrame(session, &h, reinterpret_cast<const uint8_t*>(bytes.constData()), nullptr);
    };

    ASSERT_EQ(SimEnv::instance().camera(QLatin1String(kBackYard),
                                        {{QStringLiteral("fault"), QStringLiteral("ignore_connect")}}),
              200);
    NeskTimings::connectTimeoutMs().store(120000);
    VideoBuffer early(true, QByteArray());
    {
        auto d = driver();
        EXPECT_EQ(d->play(&early, VideoQuality::HD, false), -1);  // no session yet, but the buffer is set
        int result = 0;
        std::thread connecting([&] { result = d->connCamera(); });
        ASSERT_TRUE(waitFor([&] { return d->sessionHandle() != 0; }));
        for (int i = 0; i < 5; ++i) deliver(d->sessionHandle());
        d->abort();
        connecting.join();
        EXPECT_EQ(result, NESKClientDriver::kErrAborted);
    }
    EXPECT_EQ(early.bytesPerSecond(), 0);

    TearDown();
    NeskTimings::connectTimeoutMs().store(30000);  // this connect is answered
    ASSERT_EQ(
        SimEnv::instance().camera(QLatin1String(kBackYard), {{QStringLiteral("fault"), QStringLiteral("stop_frames")}}),
        200);  // only the frames handed in here count
    auto d = driver();
    ASSERT_EQ(d->connCamera(), 0);
    VideoBuffer buffer(true, QByteArray());
    ASSERT_EQ(d->play(&buffer, VideoQuality::HD, false), 0);
    EXPECT_EQ(buffer.bytesPerSecond(), 0);
    for (int i = 0; i < 5; ++i) deliver(d->sessionHandle());
    EXPECT_GT(buffer.bytesPerSecond(), 0);
    d->stopPlay();
}

TEST_F(NeskDriverTest, StoppingSoundDoesNotWaitForAStalledOutput) {
    // The output takes nothing (no device reads it): its 2 MiB fill up, then
    // the sink's 200 frames, and the library's thread's later posts are
    // dropped. Stopping the sound must still return at once.
    ASSERT_EQ(
        SimEnv::instance().camera(QLatin1String(kBackYard), {{QStringLiteral("fault"), QStringLiteral("stop_frames")}}),
        200);  // only the frames handed in here arrive
    auto d = driver();
    ASSERT_EQ(d->connCamera(), 0);
    VideoBuffer buffer(true, QByteArray());
    ASSERT_EQ(d->play(&buffer, VideoQuality::HD, true), 0);
    SoundSink* player = d->soundSink();
    ASSERT_NE(player, nullptr);

    const QByteArray pcm(64 * 1024, '\x22');
    NeskFrameHeader h{};
    h.length = quint32(pcm.size());
    h.codec = 1029;  // plain PCM
    const quint32 session = d->sessionHandle();
    std::atomic<bool> flooding{true};
    std::thread library([&] {
        while (flooding.load())
            NESKClientDriver::onMediaFrame(session, &h, reinterpret_cast<const uint8_t*>(pcm.constData()), nullptr);
    });
    ASSERT_TRUE(waitFor([&] { return player->queuedFrames() >= SoundSink::kMaxFrames; }));

    std::atomic<bool> stopped{false};
    std::thread worker([&] {
        d->stopAudio();
        stopped.store(true);
    });
    EXPECT_TRUE(waitFor([&] { return stopped.load(); }, 3000));
    worker.join();
    flooding.store(false);
    library.join();
    EXPECT_EQ(d->soundSink(), nullptr);
    d->stopPlay();
}

TEST_F(NeskDriverTest, ACameraThatVanishesMidStreamFailsThePlay) {
    Recorded<int> failed;
    auto d = driver();
    QObject::connect(d.get(), &NESKClientDriver::failed, [&](int e) { failed.add(e); });
    ASSERT_EQ(d->connCamera(), 0);
    VideoBuffer buffer(true, QByteArray());
    ASSERT_EQ(d->play(&buffer, VideoQuality::HD, false), 0);
    ASSERT_TRUE(takeUntil(buffer, [](const FrameInfo&) { return true; }));
    ASSERT_EQ(SimEnv::instance().camera(QLatin1String(kBackYard),
                                        {{QStringLiteral("fault"), QStringLiteral("close_sessions")}}),
              200);
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.values(), QList<int>{0});
    EXPECT_FALSE(d->isConnected());
    d->stopPlay();
}

TEST_F(NeskDriverTest, DestroyingDriversWhileFramesArriveIsSafe) {
    // Each driver is deleted without a stop while its session streams video
    // and sound; the library's late callbacks must find nothing.
    for (int round = 0; round < 3; ++round) {
        auto d = driver();
        ASSERT_EQ(d->connCamera(), 0) << round;
        auto buffer = std::make_unique<VideoBuffer>(true, QByteArray());
        ASSERT_EQ(d->play(buffer.get(), VideoQuality::HD, true), 0);
        if (round == 0) {
            ASSERT_TRUE(takeUntil(*buffer, [](const FrameInfo&) { return true; }));
        }
        d.reset();
        buffer.reset();
    }
    // The camera is still usable afterwards.
    auto d = driver();
    EXPECT_EQ(d->connCamera(), 0);
    d->stopPlay();
}

}  // namespace
