// The TUTK driver against the simulator's cameras: live video and sound,
// quality, playback and back to live, both motor forms, the recordings
// channel, and each way a camera or its session can fail.
#include "camera/cloud/vyot_api.h"
#include "camera/drivers/driver_owner.h"
#include "camera/drivers/rdt_update_thread.h"
#include "camera/drivers/tutk_client_driver.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/media/video_buffer.h"
#include "camera/session/meta_types.h"
#include "platform/p2p_platform.h"
#include "support/message_capture.h"
#include "support/scoped_timings.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/client_config.h"
#include "utils/client_utility.h"
#include "utils/deployment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>

namespace {

// Simulator catalogue cameras; the trailing notes give each one's stream or motor traits, and
// kPanTilt exists only through writeCatalogue.
const QString kFrontDoor = QStringLiteral("1045823301");   // H.264, partial cipher
const QString kHallway = QStringLiteral("1045823302");     // H.265
const QString kGardenGate = QStringLiteral("1045823305");  // binary motor commands
const QString kPanTilt = QStringLiteral("1045829001");     // JSON motor commands (test catalogue)

// The camera client's part that a driver reads.
class Owner : public DriverOwner {
public:
    Owner(const QString& did, const QString& model) : did_(did), model_(model) {}
    // passport is public so that connect() can fill it from the cloud before the driver that reads
    // it is built.
    CameraPassport currentPassport() const override { return passport; }
    QString model() const override { return model_; }
    QString did() const override { return did_; }
    bool getDeviceProfile(DeviceProfile* out) const override {
        return ClientConfig::instance().getDeviceProfile(model_, out);
    }
    CameraPassport passport;

private:
    QString did_;
    QString model_;
};

// The built-in catalogue plus a pan/tilt camera that takes the JSON motor
// command.
QString writeCatalogue(const QString& dir) {
    QJsonObject cat = ClientUtility::readJsonFile(qEnvironmentVariable("ULO_SOURCE_DIR") +
                                                  QStringLiteral("/tools/sim/catalogue.json"))
                          .object();
    QJsonArray cameras = cat.value(QLatin1String("cameras")).toArray();
    // A camera entry and its model entry are appended to the source catalogue, whose path comes
    // from ULO_SOURCE_DIR, and the result is written into dir; the returned path is handed to the
    // simulator with --catalogue.
    cameras.append(QJsonObject{{"did", kPanTilt},
                               {"account", "1620000001"},
                               {"room", "100002"},
                               {"model", "corvani.camera.ipc025"},
                               {"name", "Pan tilt"},
                               {"fw_version", "4.0.1_0100"},
                               {"shared", false},
                               {"pin_code", ""},
                               {"online", true},
                               {"asleep", false},
                               {"p2p_id", "VVDT0P1Q2R3S4T5U6V7W"},
                               {"p2p_password", "pt7Hy3Kd"},
                               {"audio_on_video_channel", true}});
    cat.insert(QStringLiteral("cameras"), cameras);
    QJsonArray models = cat.value(QLatin1String("models")).toArray();
    // The model entry declares sound at 8000 Hz, 16-bit, mono, which is what this camera's profile
    // returns.
    models.append(QJsonObject{
        {"model", "corvani.camera.ipc025"},
        {"nesk_version", -1},
        {"full_encrypt", 9999},
        {"video_encoding", QJsonObject{{"codec", 0}}},
        {"audio_encoding", QJsonObject{{"codec", 136}, {"sampleRate", 8000}, {"sampleSize", 16}, {"channelCount", 1}}},
        {"ptz_direction", 1},
        {"version", 1}});
    cat.insert(QStringLiteral("models"), models);
    const QString path = dir + QStringLiteral("/catalogue.json");
    ClientUtility::writeFile(path, QJsonDocument(cat).toJson());
    return path;
}

}  // namespace

// One simulator and work directory serve the whole suite; each test gets its own owner, driver and
// buffer through connect() and newBuffer(), and the driver's signals are collected into failures_
// and timelines_.
class TutkDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerCameraMetaTypes();
        // The suite-wide timings use the Reset config; the per-test timings_ member holds what a
        // single test changes.
        suiteTimings_ = std::make_unique<ScopedTimings>(ScopedTimings::Config::Reset);
        workDir_ = new TempWorkDir();
        sim_ = new SimProcess({QStringLiteral("--catalogue"), writeCatalogue(workDir_->path())});
        // connectClientToSim returns an empty string on success, else the reason, which the
        // assertion prints.
        const QString failure = connectClientToSim(*sim_);
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    }
    static void TearDownTestSuite() {
        // The P2P libraries are deinitialised before the simulator they talk to is deleted.
        platform::deinitP2PLibraries();
        delete sim_;
        sim_ = nullptr;
        delete workDir_;
        workDir_ = nullptr;
        suiteTimings_.reset();
    }
    void TearDown() override {
        driver_.reset();  // stops every thread first
        // The buffer goes after the driver, so no receive thread is left writing into a freed
        // buffer.
        buffer_.reset();
        // Every camera's fault is cleared, so a fault set by one test never reaches the next.
        for (const QString& did : {kFrontDoor, kHallway, kGardenGate, kPanTilt})
            sim_->control("POST", QStringLiteral("camera"), {{"did", did}, {"fault", "clear"}});
    }

    // A connected driver for the camera with fresh credentials.
    TUTKClientDriver* connect(const QString& did, const QString& model, int expect = 0) {
        // The owner is replaced first, since both the passport request and the new driver depend
        // on it.
        owner_ = std::make_unique<Owner>(did, model);
        EXPECT_EQ(VyotApi::getDevicePassSync(did, QString(), &owner_->passport), 0);
        driver_ = std::make_unique<TUTKClientDriver>(owner_.get());
        // With context_ as receiver, a signal emitted on a library or driver thread is queued to
        // the test thread and runs only while waitFor or frames pump events; that is why failures_
        // and timelines_ are plain lists without a lock.
        QObject::connect(driver_.get(), &DeviceClientDriver::failed, &context_, [this](int e) { failures_ << e; });
        QObject::connect(driver_.get(), &DeviceClientDriver::timeLineReady, &context_,
                         [this](const QVector<RecordFileHeader>& v) { timelines_ << v; });
        // expect is checked against connCamera's result (the timeout test passes -13); the driver
        // is returned even when connecting failed.
        EXPECT_EQ(driver_->connCamera(), expect);
        return driver_.get();
    }

    VideoBuffer* newBuffer(bool h265 = false) {
        // The buffer takes the passport's sharedKey, so newBuffer must follow connect().
        buffer_ = std::make_unique<VideoBuffer>(h265, owner_->passport.sharedKey);
        return buffer_.get();
    }

    // Frames taken from the buffer until `enough` says so.
    QList<FrameInfo> frames(const std::function<bool(const QList<FrameInfo>&)>& enough, int ms = 30000) {
        QList<FrameInfo> got;
        waitFor(
            [&] {
                // Every frame ready is drained on each poll before enough is asked; the list is
                // returned even when the deadline passed, so callers assert on what came.
                FrameInfo info;
                while (!buffer_->takeFrame(info).isNull()) got << info;
                return enough(got);
            },
            ms);
        return got;
    }

    static void camera(const QString& did, const QJsonObject& args) {
        QJsonObject a = args;
        a.insert(QStringLiteral("did"), did);
        // ASSERT_EQ in this void helper only leaves the helper: the test goes on after a non-200
        // answer, with a failure recorded.
        ASSERT_EQ(sim_->control("POST", QStringLiteral("camera"), a), 200);
    }

    static inline std::unique_ptr<ScopedTimings> suiteTimings_;
    ScopedTimings timings_;  // what one test changes
    static inline TempWorkDir* workDir_ = nullptr;
    static inline SimProcess* sim_ = nullptr;
    QObject context_;
    std::unique_ptr<Owner> owner_;
    std::unique_ptr<VideoBuffer> buffer_;
    std::unique_ptr<TUTKClientDriver> driver_;
    QList<int> failures_;
    QList<QVector<RecordFileHeader>> timelines_;
};

TEST_F(TutkDriverTest, LiveQualityPlaybackAndBackToLive) {
    TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
    ASSERT_TRUE(d->isConnected());
    EXPECT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
    // A second play on the same buffer while playing returns 4.
    EXPECT_EQ(d->play(buffer_.get(), VideoQuality::HD, false), 4);  // already playing: nothing changes

    // Taken before the frames arrive; live timestamps must lie within 60 s of it.
    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
    QList<FrameInfo> live = frames([](const QList<FrameInfo>& f) { return f.size() >= 10; });
    ASSERT_GE(live.size(), 10);
    EXPECT_EQ(live.last().width, 1280);
    EXPECT_EQ(live.last().height, 720);
    EXPECT_LE(qAbs(qint64(live.last().timestamp) - qint64(now)), 60);

    d->setVideoQuality(VideoQuality::SD);
    // Polled until the latest frame is 640 wide, since frames at the old size may still be queued
    // after the switch.
    QList<FrameInfo> sd = frames([](const QList<FrameInfo>& f) { return !f.isEmpty() && f.last().width == 640; });
    ASSERT_FALSE(sd.isEmpty());
    EXPECT_EQ(sd.last().height, 360);

    // The recordings tell where to play back from.
    ASSERT_EQ(d->startRDT(), 0);
    // A second startRDT while the channel is open also returns 4.
    EXPECT_EQ(d->startRDT(), 4);
    ASSERT_TRUE(waitFor([&] { return !timelines_.isEmpty(); }));
    const RecordFileHeader first = timelines_.first().first();
    // Playback starts at the first record of the first list, and frames count as recorded ones
    // only if stamped within an hour after that start.
    d->setPlayTime(int(first.start), 0, 0);
    QList<FrameInfo> recorded = frames([&](const QList<FrameInfo>& f) {
        return !f.isEmpty() && f.last().timestamp >= first.start && f.last().timestamp < first.start + 3600;
    });
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_LT(recorded.last().timestamp, first.start + 3600);

    d->setPlayTime(0, 0, 0);
    // The current time is taken afresh on each poll, so a slow return to live still matches within
    // 60 s.
    QList<FrameInfo> back = frames([&](const QList<FrameInfo>& f) {
        return !f.isEmpty() && qAbs(qint64(f.last().timestamp) - qint64(QDateTime::currentSecsSinceEpoch())) < 60;
    });
    ASSERT_FALSE(back.isEmpty());
    EXPECT_TRUE(failures_.isEmpty());
    EXPECT_EQ(d->stopPlay(), 0);
    // stopPlay also ends the connection; calling it a second time returns 0 too.
    EXPECT_FALSE(d->isConnected());
    EXPECT_EQ(d->stopPlay(), 0);  // twice is fine
}

TEST_F(TutkDriverTest, H265AndSound) {
    TUTKClientDriver* d = connect(kHallway, QStringLiteral("corvani.camera.ipc022"));
    // The buffer is made for H.265 to match the hallway camera.
    ASSERT_EQ(d->play(newBuffer(true), VideoQuality::HD, true), 0);
    QList<FrameInfo> f = frames([](const QList<FrameInfo>& f) { return f.size() >= 5; });
    EXPECT_GE(f.size(), 5);
    // playAudio with sound already on returns 0, and so does a stop followed by another start.
    EXPECT_EQ(d->playAudio(), 0);  // the player is already running: nothing to do
    EXPECT_EQ(d->stopAudio(), 0);
    EXPECT_EQ(d->playAudio(), 0);
    EXPECT_TRUE(failures_.isEmpty());
}

namespace {

// The nice values of this process's threads of the given name.
QList<int> threadNices(const QByteArray& name) {
    QList<int> nices;
    const QString tasks = QStringLiteral("/proc/self/task");
    // Each thread directory under /proc/self/task is kept only if its comm, trimmed of the
    // newline, equals name exactly.
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + tid + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        QFile stat(tasks + '/' + tid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // Fields after the name in parentheses; the nice value is the 19th field.
        const QByteArray text = stat.readAll();
        // The name in parentheses may hold spaces, so fields are split after the last ')' and its
        // space; element 0 is then field 3 (the state), so index 16 is field 19, the nice value.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16) nices << fields.at(16).toInt();
    }
    return nices;
}

}  // namespace

// The thread that decodes yields to the rest of the program when the
// processor is short: it runs at a lower priority than the thread that
// started the play, which keeps its own.
TEST_F(TutkDriverTest, TheVideoThreadDecodesBelowTheCallersPriority) {
    // getpriority with a thread id reads that thread's own nice value on Linux.
    const int callerNice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
    ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
    ASSERT_FALSE(frames([](const QList<FrameInfo>& f) { return !f.isEmpty(); }).isEmpty());
    const QList<int> nices = threadNices("video-recv");
    // Exactly one decoding thread is expected; more would mean an earlier play's thread was still
    // running.
    ASSERT_EQ(nices.size(), 1);
    EXPECT_GT(nices.first(), callerNice);
    // The caller's nice value is unchanged, so only the decoding thread was lowered.
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))), callerNice);
    EXPECT_EQ(d->stopPlay(), 0);
}

TEST_F(TutkDriverTest, MotorInBothFormsWithAnglesAndLimits) {
    struct Case {
        QString did, model;
    };
    // The same steps run for the binary form (garden gate) and the JSON form (pan/tilt).
    for (const Case& c : {Case{kGardenGate, QStringLiteral("corvani.camera.v6")},
                          Case{kPanTilt, QStringLiteral("corvani.camera.ipc025")}}) {
        MessageCapture log;
        TUTKClientDriver* d = connect(c.did, c.model);
        ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
        d->controlMotor(3);
        // The first move is confirmed through the log line the driver writes when the angle
        // changes.
        ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("motor angle changed:")); }))
            << qPrintable(c.model);
        // Far enough to reach the end of the travel.
        for (int i = 0; i < 25; ++i) d->controlMotor(1);
        EXPECT_TRUE(waitFor([&] { return log.contains(QStringLiteral("control motor failed:")); }))
            << qPrintable(c.model);
        // Each case's driver is stopped before log is destroyed and before the next case connects.
        driver_.reset();
    }
}

TEST_F(TutkDriverTest, ACameraThatNeverAnswersTimesOutAndAbortStopsAConnect) {
    camera(kFrontDoor, {{"fault", "ignore_connect"}});
    TutkTimings::connectTimeoutMs().store(1500);
    // With a 1500 ms bound and a camera that ignores the connect, connCamera returns -13.
    TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"), -13);
    EXPECT_FALSE(d->isConnected());

    // abort() from another thread ends a connect that no bound would end soon.
    TutkTimings::connectTimeoutMs().store(60000);
    // Built by hand instead of through connect(), because connCamera must run here while another
    // thread calls abort() 500 ms in; an aborted connect also returns -13.
    owner_ = std::make_unique<Owner>(kFrontDoor, QStringLiteral("corvani.camera.v3"));
    ASSERT_EQ(VyotApi::getDevicePassSync(kFrontDoor, QString(), &owner_->passport), 0);
    driver_ = std::make_unique<TUTKClientDriver>(owner_.get());
    TUTKClientDriver* raw = driver_.get();
    // The raw pointer is captured; driver_ keeps the driver alive until after wait() returns.
    QThread* aborter = QThread::create([raw] {
        QThread::msleep(500);
        raw->abort();
    });
    aborter->start();
    EXPECT_EQ(raw->connCamera(), -13);
    aborter->wait();
    delete aborter;
}

TEST_F(TutkDriverTest, RemoteCloseAndSilenceAreReportedOnceAndStopIsQuiet) {
    {
        TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
        ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, true), 0);
        frames([](const QList<FrameInfo>& f) { return !f.isEmpty(); });
        // Closing the camera's sessions must be reported once with -20015; the further 500 ms of
        // events gives a second report time to show up.
        camera(kFrontDoor, {{"fault", "close_sessions"}});
        ASSERT_TRUE(waitFor([&] { return !failures_.isEmpty(); }));
        QElapsedTimer t;
        t.start();
        waitFor([] { return false; }, 500);
        EXPECT_EQ(failures_, QList<int>{-20015});
        driver_.reset();
        failures_.clear();
    }
    {
        // With the no-video bound at 1500 ms, a camera that stops sending frames is reported once
        // with -20011.
        TutkTimings::noVideoTimeoutMs().store(1500);
        TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
        ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
        frames([](const QList<FrameInfo>& f) { return !f.isEmpty(); });
        camera(kFrontDoor, {{"fault", "stop_frames"}});
        ASSERT_TRUE(waitFor([&] { return !failures_.isEmpty(); }));
        waitFor([] { return false; }, 500);
        EXPECT_EQ(failures_, QList<int>{-20011});
        driver_.reset();
        failures_.clear();
        // Cleared so the third block connects to a camera that answers normally.
        camera(kFrontDoor, {{"fault", "clear"}});
    }
    {
        // Stopping while the receive threads wait for data reports nothing.
        TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
        ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, true), 0);
        camera(kFrontDoor, {{"fault", "stop_frames"}});
        waitFor([] { return false; }, 300);
        // Stopping while the receive threads wait on a camera that sends nothing must return 0
        // and, 300 ms later, still have reported no failure.
        EXPECT_EQ(d->stopPlay(), 0);
        waitFor([] { return false; }, 300);
        EXPECT_TRUE(failures_.isEmpty());
    }
}

TEST_F(TutkDriverTest, DamagedFramesCostOnlyThemselves) {
    TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
    ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
    frames([](const QList<FrameInfo>& f) { return !f.isEmpty(); });
    // Two kinds of damaged data follow one another, yet at least 20 frames come after them and no
    // failure is reported.
    camera(kFrontDoor, {{"fault", "damage_frame"}});
    camera(kFrontDoor, {{"fault", "bad_nal_table"}});
    QList<FrameInfo> after = frames([](const QList<FrameInfo>& f) { return f.size() >= 20; });
    EXPECT_GE(after.size(), 20);
    EXPECT_TRUE(failures_.isEmpty());
}

TEST_F(TutkDriverTest, RecordingsListCases) {
    TutkTimings::rdtReadTimeoutMs().store(1000);  // "length 12" waits for bytes that never come
    struct Case {
        const char* name;
        QJsonObject fault;
        bool emits;
        const char* logged;
    };
    // emits marks cases that must yield a list of over 100 records, each at most 255 long; the
    // other cases must yield none, and logged names the line expected in the log instead, if any.
    const Case cases[] = {
        {"plain", {}, true, nullptr},
        {"split across writes", {{"fault", "split_rdt"}}, true, nullptr},
        {"length 0", {{"fault", "list_length"}, {"value", 0}}, false, nullptr},
        {"length 12", {{"fault", "list_length"}, {"value", 12}}, false, "TLV pocket length wrong."},
        {"longer than a year", {{"fault", "list_length"}, {"value", 100000000}}, false, "refused"},
    };
    for (const Case& c : cases) {
        MessageCapture log;
        timelines_.clear();
        if (!c.fault.isEmpty()) camera(kFrontDoor, c.fault);
        TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
        ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
        ASSERT_EQ(d->startRDT(), 0) << c.name;
        if (c.emits) {
            ASSERT_TRUE(waitFor([&] { return !timelines_.isEmpty(); })) << c.name;
            EXPECT_GT(timelines_.first().size(), 100) << c.name;
            for (const RecordFileHeader& r : timelines_.first()) EXPECT_LE(r.length, 255);
        } else {
            // For a case with no expected line the condition never holds, so the full 8 s pass,
            // giving a late list time to arrive before asserting none did.
            waitFor([&] { return c.logged && log.contains(QLatin1String(c.logged)); }, 8000);
            EXPECT_TRUE(timelines_.isEmpty()) << c.name;
            if (c.logged) {
                EXPECT_TRUE(log.contains(QLatin1String(c.logged))) << c.name;
            }
        }
        // The driver is stopped before its fault is cleared, so no later read sees the camera
        // change mid-list.
        driver_.reset();
        camera(kFrontDoor, {{"fault", "clear"}});
    }
}

TEST_F(TutkDriverTest, TimelineRefreshesAndStopsDuringARead) {
    // With a refresh every 700 ms two lists arrive; the camera's recordings do not change between
    // them, so both have the same size.
    TutkTimings::timelineRefreshMs().store(700);
    TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
    ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
    ASSERT_EQ(d->startRDT(), 0);
    ASSERT_TRUE(waitFor([&] { return timelines_.size() >= 2; }));
    EXPECT_EQ(timelines_.at(0).size(), timelines_.at(1).size());

    // A list that never completes: the read waits; stopping ends it quietly.
    camera(kFrontDoor, {{"fault", "list_length"}, {"value", 12}});
    // 1.5 s lets a refresh start reading the list that never completes; the log is captured only
    // from the stop onward.
    waitFor([] { return false; }, 1500);
    MessageCapture log;
    d->stopRDT();
    EXPECT_FALSE(log.contains(QStringLiteral("RDT_Read error")));
    EXPECT_EQ(d->startRDT(), 0);  // the channel can be opened again
}

// After a reply it refused, the channel is read afresh: the next list is the
// camera's true one, and a refused list of more than the channel holds twice
// does not break the session the video runs on.
TEST_F(TutkDriverTest, RecordingsChannelStartsAfreshAfterARefusedList) {
    TutkTimings::timelineRefreshMs().store(400);
    TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
    ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
    ASSERT_EQ(d->startRDT(), 0);
    ASSERT_TRUE(waitFor([&] { return !timelines_.isEmpty(); }));
    // The size of the camera's true list, which each case must get back once its fault is cleared.
    const int records = timelines_.first().size();
    // The driver is dropped so that each case connects afresh with its fault already set.
    driver_.reset();

    struct Case {
        const char* name;
        QJsonObject fault;
    };
    const Case cases[] = {
        {"length announced beyond a year", {{"fault", "list_length"}, {"value", 100000000}}},
        {"list of 1.5 MiB", {{"fault", "extra_records"}, {"value", 3 * 65536}}},
    };
    for (const Case& c : cases) {
        MessageCapture log;
        timelines_.clear();
        camera(kFrontDoor, c.fault);
        d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
        ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
        ASSERT_EQ(d->startRDT(), 0);
        // Two refusals: the second reply arrived after the first was refused.
        ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("refused")) >= 2; }, 15000)) << c.name;
        // Once the fault is cleared, the next list must match the baseline size without a TLV
        // length error, and the video must still flow on the same connected session.
        camera(kFrontDoor, {{"fault", "clear"}});
        ASSERT_TRUE(waitFor([&] { return !timelines_.isEmpty(); }, 15000)) << c.name;
        EXPECT_EQ(timelines_.last().size(), records) << c.name;
        EXPECT_FALSE(log.contains(QStringLiteral("TLV pocket length wrong."))) << c.name;
        // The video session lived through it.
        frames([](const QList<FrameInfo>& f) { return f.size() >= 5; });
        EXPECT_TRUE(failures_.isEmpty()) << c.name;
        EXPECT_TRUE(d->isConnected()) << c.name;
        driver_.reset();
        failures_.clear();
    }
}

// Stopping never waits for the camera on the timeline channel: not for one
// that ignores the channel, nor for one that trickles its reply.
TEST_F(TutkDriverTest, StopDoesNotWaitForTheTimelineChannel) {
    TutkTimings::timelineRefreshMs().store(300);
    struct Case {
        const char* fault;
        bool afterAList;  // set the fault once a first list came
    };
    // ignore_rdt is set before connecting; trickle_rdt is set only after a first list came, and
    // 700 ms is spent so that refreshes are reading the trickle when the stop comes.
    for (const Case c : {Case{"ignore_rdt", false}, Case{"trickle_rdt", true}}) {
        timelines_.clear();
        if (!c.afterAList) camera(kFrontDoor, {{"fault", c.fault}});
        TUTKClientDriver* d = connect(kFrontDoor, QStringLiteral("corvani.camera.v3"));
        ASSERT_EQ(d->play(newBuffer(), VideoQuality::HD, false), 0);
        ASSERT_EQ(d->startRDT(), 0);
        if (c.afterAList) {
            ASSERT_TRUE(waitFor([&] { return !timelines_.isEmpty(); })) << c.fault;
            camera(kFrontDoor, {{"fault", c.fault}});
            spinFor(700);  // the next refreshes start reading the trickle
        }
        MessageCapture log;
        QElapsedTimer t;
        t.start();
        // The stop must return 0 within 3 s, log no RDT_Read message and report no failure.
        EXPECT_EQ(d->stopPlay(), 0);
        EXPECT_LT(t.elapsed(), 3000) << c.fault;
        EXPECT_FALSE(log.contains(QStringLiteral("RDT_Read"))) << c.fault;
        EXPECT_TRUE(failures_.isEmpty()) << c.fault;
        // The driver is stopped before the fault is cleared for the next case.
        driver_.reset();
        camera(kFrontDoor, {{"fault", "clear"}});
    }
}
