// Camera sessions end to end: the client's state machine, the cloud's device
// pass and the P2P driver against the simulator's cloud and cameras.
#include "camera/cloud/blocking_http_call.h"
#include "camera/cloud/vyot_api.h"
#include "camera/drivers/nesk_client_driver.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/media/audio_device.h"
#include "camera/session/camera_session.h"
#include "camera/session/meta_types.h"
#include "platform/p2p_platform.h"
#include "support/message_capture.h"
#include "support/scoped_timings.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "utils/client_config.h"
#include "utils/deployment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QMetaObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace {

// Cameras of the simulator's built-in catalogue.
struct CatalogueCamera {
    // Device id, sent to the simulator's control calls and copied into the session's stat.
    const char* did;
    const char* model;
    const char* fw;
    // Copied to stat.isSetPincode. With it set, the first reported status is AuthingPincode.
    bool pin;
};
// TearDown clears the faults of the front door, nursery, garden gate and back yard cameras after
// every test.
const CatalogueCamera kFrontDoor{"1045823301", "corvani.camera.v3", "3.4.2_0088", false};
const CatalogueCamera kHallway{"1045823302", "corvani.camera.ipc022", "4.1.0_0156", false};  // H.265
const CatalogueCamera kNursery{"1045823303", "corvani.camera.ipc016", "4.2.3_0215",
                               false};                                                // asleep, whole-frame cipher
const CatalogueCamera kStudy{"1045823304", "corvani.camera.v3", "3.4.2_0091", true};  // pin 2580
const CatalogueCamera kGardenGate{"1045823305", "corvani.camera.v6", "3.5.1_0123", false};
const CatalogueCamera kGarage{"1045823306", "corvani.gateway.ipc011", "2.1.7_0042", false};
const CatalogueCamera kBackYard{"1045823307", "corvani.camera.ipc019", "5.0.2_0312", false};  // newer P2P library

// What one client reported, recorded on the GUI thread. The connections end
// with the Watch.
struct Watch {
    // Receiver for every connection made in attach(). When a Watch is destroyed, Qt drops those
    // connections, so signals sent after the Watch goes out of scope are not recorded.
    QObject context;
    QStringList events;  // every signal below, in arrival order
    // Each PlayStatus in the order reported. Tests compare it with the exact sequence
    // EstablishingConnection, PreparingToPlay, Playing.
    QList<PlayStatus> played;
    QList<int> failed;
    QList<bool> online;
    QList<bool> power;
    // Counts playStopped. The count is cumulative, so tests wait for round + 1.
    int stopped = 0;
    // Counts destroyed signals, so a second destroy() on the same session shows up as 2.
    int destroyed = 0;

    // Connects seven session signals. Each lambda appends to its own list or counter and adds a
    // text line to events, which tests compare as a whole.
    void attach(CameraSession* c) {
        QObject::connect(c, &CameraSession::played, &context, [this](PlayStatus s) {
            played << s;
            // The status is logged as its number.
            events << QStringLiteral("played %1").arg(int(s));
        });
        QObject::connect(c, &CameraSession::failed, &context, [this](int e) {
            failed << e;
            events << QStringLiteral("failed %1").arg(e);
        });
        QObject::connect(c, &CameraSession::onlineStateChanged, &context, [this](bool on) {
            online << on;
            events << QStringLiteral("online %1").arg(on);
        });
        QObject::connect(c, &CameraSession::powerStateChanged, &context, [this](bool on) {
            power << on;
            events << QStringLiteral("power %1").arg(on);
        });
        QObject::connect(c, &CameraSession::nameChanged, &context,
                         [this](const QString& n) { events << QStringLiteral("name ") + n; });
        QObject::connect(c, &CameraSession::playStopped, &context, [this]() {
            ++stopped;
            events << QStringLiteral("stopped");
        });
        QObject::connect(c, &CameraSession::destroyed, &context, [this]() {
            ++destroyed;
            events << QStringLiteral("destroyed");
        });
    }
    // True once Playing has been reported at any point, whatever came before it.
    bool playing() const { return played.contains(PlayStatus::Playing); }
};

}  // namespace

// The simulator, work dir and suite timings are shared by every test in the suite. clients_ and
// timings_ belong to one test.
class CameraSessionSimTest : public ::testing::Test {
protected:
    // Runs once, before any session exists, so the camera types are registered before the first
    // session is made.
    static void SetUpTestSuite() {
        registerCameraMetaTypes();
        // Created first and released last in TearDownTestSuite, so it spans every other suite-wide
        // setting.
        suiteTimings_ = std::make_unique<ScopedTimings>(ScopedTimings::Config::Reset);
        workDir_ = new TempWorkDir();
        sim_ = new SimProcess();
        const QString failure = connectClientToSim(*sim_);
        // An ASSERT inside SetUpTestSuite only returns from it, so the steps below are skipped
        // when the simulator cannot be reached.
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
        // Keeps connects short for the whole suite. DestroyDuringABlockingConnectAbortsIt raises
        // it to 60000 for its own run.
        TutkTimings::connectTimeoutMs().store(2000);
        // The NESK driver loads the libnesk.so built beside the simulator.
        qputenv("ULOCAMERA_NESK_LIBRARY",
                QFile::encodeName(QFileInfo(SimProcess::executable()).dir().filePath(QStringLiteral("libnesk.so"))));
        // Audio output is switched off in the NESK driver for the whole suite.
        NeskTimings::audioOutput().store(false);
    }

    // Releases in the reverse order of setup: the P2P libraries, then the simulator, the work dir
    // and the timings.
    static void TearDownTestSuite() {
        platform::deinitP2PLibraries();
        delete sim_;
        sim_ = nullptr;
        delete workDir_;
        workDir_ = nullptr;
        suiteTimings_.reset();
    }

    // destroy() finishes asynchronously, so each session is deleted only after its destroyed
    // signal has arrived or waitFor has given up.
    void TearDown() override {
        // Wind every client down as the list manager does.
        for (CameraSession* c : clients_) {
            bool gone = false;
            QObject context;
            // The local context object removes this connection when the loop iteration ends,
            // before the session is deleted.
            QObject::connect(c, &CameraSession::destroyed, &context, [&gone]() { gone = true; });
            c->destroy();
            // EXPECT rather than ASSERT, so the remaining clients are still wound down when one
            // times out.
            EXPECT_TRUE(waitFor([&] { return gone; }));
            delete c;
        }
        clients_.clear();
        // Only these four cameras have their faults cleared. Simulator settings such as online,
        // which tests set through setCamera, are restored by the tests themselves.
        for (const char* did : {kFrontDoor.did, kNursery.did, kGardenGate.did, kBackYard.did})
            sim_->control(
                "POST", QStringLiteral("camera"),
                {{QStringLiteral("did"), QLatin1String(did)}, {QStringLiteral("fault"), QStringLiteral("clear")}});
    }

    // Builds a session the cloud would list: online, named "camera <did>", with the catalogue's
    // pin flag. Every session goes into clients_ so TearDown destroys it. A null watch skips
    // attach.
    CameraSession* client(const CatalogueCamera& cam, Watch* watch) {
        VyotCameraStat stat;
        stat.did = QLatin1String(cam.did);
        stat.model = QLatin1String(cam.model);
        stat.fwVersion = QLatin1String(cam.fw);
        stat.name = QStringLiteral("camera ") + stat.did;
        stat.isOnline = true;
        stat.isSetPincode = cam.pin;
        auto* c = new CameraSession(stat);
        clients_ << c;
        if (watch) watch->attach(c);
        return c;
    }

    // An ASSERT in this helper only returns from the helper. The calling test continues after a
    // failed control call, though the failure is still recorded.
    static void setCamera(const CatalogueCamera& cam, const QJsonObject& args) {
        QJsonObject a = args;
        a.insert(QStringLiteral("did"), QLatin1String(cam.did));
        ASSERT_EQ(sim_->control("POST", QStringLiteral("camera"), a), 200);
    }

    // P2P sessions the simulated camera holds open now.
    static int sessionsOf(const CatalogueCamera& cam) {
        // A POST carrying only the did returns the camera's state. The result is -1 when the call
        // fails or the reply has no sessions field.
        QJsonObject reply;
        if (sim_->control("POST", QStringLiteral("camera"), {{QStringLiteral("did"), QLatin1String(cam.did)}},
                          &reply) != 200)
            return -1;
        return reply.value(QLatin1String("sessions")).toInt(-1);
    }

    // Holds the next device-pass request in the simulator's cloud until the
    // client gives up on it; true once it is held.
    static bool holdNextDevicePass(const std::function<void()>& send) {
        // The count of 1 limits the hang to a single device-pass request to the configured API
        // host, so later passes go through.
        const QJsonObject fault{{QStringLiteral("host"), QUrl(ClientConfig::instance().apiBaseUrl()).host()},
                                {QStringLiteral("path"), QStringLiteral("/app/device/devicepass")},
                                {QStringLiteral("mode"), QStringLiteral("hang")},
                                {QStringLiteral("count"), 1}};
        // send() is not called when the fault cannot be installed.
        if (!sim_->setFault(fault)) return false;
        send();
        // The fault clears itself once it has held its one request.
        return waitFor([] {
            // The state is polled until no fault is listed, meaning the held request has taken it.
            // A timeout in waitFor makes this return false.
            QJsonObject state;
            sim_->control("GET", QStringLiteral("state"), {}, &state);
            return state.value(QLatin1String("faults")).toArray().isEmpty();
        });
    }

    static inline std::unique_ptr<ScopedTimings> suiteTimings_;
    ScopedTimings timings_;  // what one test changes
    // The fixture owns these raw pointers, and TearDownTestSuite deletes them.
    static inline TempWorkDir* workDir_ = nullptr;
    static inline SimProcess* sim_ = nullptr;
    // Tests that delete a session themselves remove it from here first, so TearDown does not
    // destroy it again.
    QList<CameraSession*> clients_;
};

TEST_F(CameraSessionSimTest, FourCamerasPlayStopAndPlayAgain) {
    const CatalogueCamera cams[] = {kFrontDoor, kHallway, kGardenGate, kGarage};
    // The Watches are local, so they end with the test body, before TearDown's destroy() runs.
    Watch watch[4];
    CameraSession* c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = client(cams[i], &watch[i]);
        c[i]->play(VideoQuality::HD, false, QString());
    }
    for (int round = 0; round < 2; ++round) {
        // Pull frames on this (the GUI) thread as the tiles do.
        qint64 frames[4] = {0, 0, 0, 0};
        QSize size[4];
        // Each call that returns a non-null image counts as one frame. All four cameras must reach
        // 15 before waitFor's limit.
        ASSERT_TRUE(waitFor([&] {
            for (int i = 0; i < 4; ++i) {
                FrameInfo info;
                int speed = 0;
                const QImage image = c[i]->getCurrentFrame(&info, true, &speed);
                if (!image.isNull()) {
                    ++frames[i];
                    size[i] = QSize(info.width, info.height);
                }
            }
            return frames[0] >= 15 && frames[1] >= 15 && frames[2] >= 15 && frames[3] >= 15;
        }));
        // Quality 2 streams HD, quality 1 SD.
        for (int i = 0; i < 4; ++i) {
            // Round 0 comes from the HD plays made above and expects 1280x720. Round 1 comes from
            // the SD replays at the end of round 0 and expects 640x360.
            EXPECT_EQ(size[i], round == 0 ? QSize(1280, 720) : QSize(640, 360)) << cams[i].did;
            EXPECT_EQ(c[i]->status(), ConnectStatus::Connected);
            EXPECT_TRUE(watch[i].failed.isEmpty()) << cams[i].did;
            EXPECT_EQ(watch[i].played, (QList<PlayStatus>{PlayStatus::EstablishingConnection,
                                                          PlayStatus::PreparingToPlay, PlayStatus::Playing}));
        }
        for (int i = 0; i < 4; ++i) c[i]->stopPlay();
        ASSERT_TRUE(waitFor([&] {
            // stopped is cumulative: 1 after the first round's stop, 2 after the second.
            return watch[0].stopped == round + 1 && watch[1].stopped == round + 1 && watch[2].stopped == round + 1 &&
                   watch[3].stopped == round + 1;
        }));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c[i]->status(), ConnectStatus::Disconnected);
            FrameInfo info;
            // speed starts at 7 so the check below proves a stopped client writes 0.
            int speed = 7;
            EXPECT_TRUE(c[i]->getCurrentFrame(&info, true, &speed).isNull());
            EXPECT_EQ(speed, 0);
            // Clearing played makes round 1 compare only the statuses of the new play.
            watch[i].played.clear();
            // A new play is only accepted once the client is Disconnected, which the wait above
            // ensured.
            c[i]->play(VideoQuality::SD, false, QString());
        }
    }
}

// Two plays are queued back to back, then a third is sent while the first is playing. Only one
// play may reach Playing, and the refusal is logged.
TEST_F(CameraSessionSimTest, ASecondPlayIsRefusedWhilePlaying) {
    MessageCapture log;
    Watch w;
    CameraSession* c = client(kFrontDoor, &w);
    c->play(VideoQuality::HD, false, QString());
    c->play(VideoQuality::HD, false, QString());
    ASSERT_TRUE(waitFor([&] { return w.playing(); }));
    c->play(VideoQuality::HD, false, QString());
    // Gives the refused request time to be handled before the log is checked.
    spinFor(300);
    EXPECT_TRUE(log.contains(QStringLiteral("ignore play now, for status != Disconnected")));
    EXPECT_EQ(w.played.count(PlayStatus::Playing), 1);
}

TEST_F(CameraSessionSimTest, PinCodeIsCheckedByTheCloud) {
    Watch wrong, right;
    // The wrong pin fails with -20009 at the AuthingPincode step, and the client ends
    // Disconnected. The right pin then plays through on a separate client.
    CameraSession* a = client(kStudy, &wrong);
    a->play(VideoQuality::HD, false, QStringLiteral("0000"));
    ASSERT_TRUE(waitFor([&] { return !wrong.failed.isEmpty(); }));
    EXPECT_EQ(wrong.failed, QList<int>{-20009});
    EXPECT_EQ(wrong.played.value(0), PlayStatus::AuthingPincode);
    EXPECT_EQ(a->status(), ConnectStatus::Disconnected);

    CameraSession* b = client(kStudy, &right);
    b->play(VideoQuality::HD, false, QStringLiteral("2580"));
    ASSERT_TRUE(waitFor([&] { return right.playing(); }));
    EXPECT_EQ(right.played.first(), PlayStatus::AuthingPincode);
}

TEST_F(CameraSessionSimTest, StopDuringABlockingConnectReportsNoError) {
    MessageCapture log;
    // ignore_connect keeps the camera from answering, so the client stays in the connect until it
    // is stopped.
    setCamera(kFrontDoor, {{QStringLiteral("fault"), QStringLiteral("ignore_connect")}});
    Watch w;
    CameraSession* c = client(kFrontDoor, &w);
    c->play(VideoQuality::HD, false, QString());
    ASSERT_TRUE(waitFor([&] { return w.played.contains(PlayStatus::EstablishingConnection); }));
    c->stopPlay();
    ASSERT_TRUE(waitFor([&] { return w.stopped == 1; }));
    EXPECT_TRUE(w.failed.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("ignore error report for stopping")));
    EXPECT_EQ(c->status(), ConnectStatus::Disconnected);
}

TEST_F(CameraSessionSimTest, DestroyDuringABlockingConnectAbortsIt) {
    setCamera(kFrontDoor, {{QStringLiteral("fault"), QStringLiteral("ignore_connect")}});
    TutkTimings::connectTimeoutMs().store(60000);  // only the abort can end the connect
    // Runs once with the destroy alone, and once with a stopPlay queued before it.
    for (const bool stopFirst : {false, true}) {
        Watch w;
        CameraSession* c = client(kFrontDoor, &w);
        c->play(VideoQuality::HD, false, QString());
        ASSERT_TRUE(waitFor([&] { return w.played.contains(PlayStatus::EstablishingConnection); }));
        // Gives the worker time to get from reporting EstablishingConnection into the blocking
        // connect.
        spinFor(200);
        if (stopFirst) c->stopPlay();  // queued behind the connect
        c->destroy();
        // The 60000 ms connect timeout exceeds this 20000 ms wait, so only an abort can bring
        // destroyed in time.
        ASSERT_TRUE(waitFor([&] { return w.destroyed == 1; }, 20000)) << stopFirst;
        EXPECT_TRUE(w.failed.isEmpty());
        // A second destroy answers at once.
        c->destroy();
        // Checked without waiting: the second destroy reports destroyed synchronously.
        EXPECT_EQ(w.destroyed, 2);
        // Removed before delete so TearDown does not touch the freed session.
        clients_.removeAll(c);
        delete c;
    }
}

TEST_F(CameraSessionSimTest, ErrorsBecomeOfflineAsleepOrFailure) {
    {  // The cloud reports the camera offline: -90.
        setCamera(kFrontDoor, {{QStringLiteral("online"), false}});
        Watch w;
        // The session is not kept here. TearDown still destroys it through clients_.
        client(kFrontDoor, &w)->play(VideoQuality::HD, false, QString());
        ASSERT_TRUE(waitFor([&] { return !w.online.isEmpty(); }));
        EXPECT_EQ(w.online, QList<bool>{false});
        EXPECT_TRUE(w.failed.isEmpty());
        // Restores the camera for the tests that follow.
        setCamera(kFrontDoor, {{QStringLiteral("online"), true}});
    }
    {  // Asleep: -64.
        Watch w;
        CameraSession* c = client(kNursery, &w);
        c->play(VideoQuality::HD, false, QString());
        ASSERT_TRUE(waitFor([&] { return !w.power.isEmpty(); }));
        EXPECT_EQ(w.power, QList<bool>{false});
        EXPECT_FALSE(c->isPowerOn());
    }
    // Driver codes reported while idle: 1000 and 1001 mean offline, others fail.
    struct Case {
        int code;
        bool offline;
    };
    for (const Case k : {Case{1000, true}, Case{1001, true}, Case{-20015, false}}) {
        Watch w;
        CameraSession* c = client(kGarage, &w);
        // The slot is looked up by this exact name at run time. A mismatch makes invokeMethod
        // fail, and the wait below times out.
        QMetaObject::invokeMethod(c, "onInteruptByError", Qt::QueuedConnection, Q_ARG(int, k.code));
        // Either outcome ends the wait, so a code that lands on the wrong side is reported by the
        // checks below rather than by a timeout.
        ASSERT_TRUE(waitFor([&] { return !w.online.isEmpty() || !w.failed.isEmpty(); })) << k.code;
        if (k.offline) {
            EXPECT_EQ(w.online, QList<bool>{false}) << k.code;
            EXPECT_FALSE(c->isOnline());
        } else {
            EXPECT_EQ(w.failed, QList<int>{k.code});
        }
    }
}

TEST_F(CameraSessionSimTest, PowerCheckStopsACameraThatFellAsleep) {
    MessageCapture log;
    Watch w;
    CameraSession* c = client(kGardenGate, &w);
    c->play(VideoQuality::HD, false, QString());
    ASSERT_TRUE(waitFor([&] { return w.playing(); }));
    // The cloud says asleep while the stream still runs: only the power
    // check can notice.
    setCamera(kGardenGate, {{QStringLiteral("asleep"), true}, {QStringLiteral("cloud_only"), true}});
    // One power check. Its asleep answer must stop the running stream and leave the client
    // Disconnected.
    c->checkPowerOnce();
    ASSERT_TRUE(waitFor([&] { return !w.power.isEmpty(); }));
    EXPECT_EQ(w.power, QList<bool>{false});
    EXPECT_EQ(c->status(), ConnectStatus::Disconnected);
    EXPECT_TRUE(log.contains(QStringLiteral("stop for power is off")));
    // Waking it through the cloud brings the power back.
    c->wakeUp();
    ASSERT_TRUE(waitFor([&] { return w.power.size() == 2; }));
    EXPECT_EQ(w.power.last(), true);
}

TEST_F(CameraSessionSimTest, NewerModelPlaysThroughTheNeskLibrary) {
    Watch w;
    CameraSession* c = client(kBackYard, &w);
    // The newer model of kBackYard is expected to be driven through NESK before anything is
    // played.
    EXPECT_TRUE(c->usesNesk());
    for (int round = 0; round < 2; ++round) {
        // Both rounds play HD, so each must decode 1280x720 frames again after the stop.
        c->play(VideoQuality::HD, true, QString());
        int frames = 0;
        QSize size;
        ASSERT_TRUE(waitFor([&] {
            FrameInfo info;
            int speed = 0;
            if (!c->getCurrentFrame(&info, true, &speed).isNull()) {
                ++frames;
                size = QSize(info.width, info.height);
            }
            return frames >= 15;
        })) << round;
        EXPECT_EQ(size, QSize(1280, 720));  // H.265 from the camera, decoded
        EXPECT_EQ(c->status(), ConnectStatus::Connected);
        EXPECT_TRUE(w.failed.isEmpty());
        EXPECT_EQ(w.played, (QList<PlayStatus>{PlayStatus::EstablishingConnection, PlayStatus::PreparingToPlay,
                                               PlayStatus::Playing}));
        c->stopPlay();
        ASSERT_TRUE(waitFor([&] { return w.stopped == round + 1; }));
        EXPECT_EQ(c->status(), ConnectStatus::Disconnected);
        w.played.clear();
    }
}

TEST_F(CameraSessionSimTest, NewerModelOfflineWhileConnectingIsReportedOffline) {
    // connect_error makes the NESK connect fail. The client must report offline, not a failure.
    setCamera(kBackYard, {{QStringLiteral("fault"), QStringLiteral("connect_error")}});
    Watch w;
    CameraSession* c = client(kBackYard, &w);
    c->play(VideoQuality::HD, false, QString());
    ASSERT_TRUE(waitFor([&] { return !w.online.isEmpty() || !w.failed.isEmpty(); }));
    EXPECT_EQ(w.online, QList<bool>{false});
    EXPECT_TRUE(w.failed.isEmpty());
    EXPECT_EQ(c->status(), ConnectStatus::Disconnected);
}

TEST_F(CameraSessionSimTest, DestroyDuringAHangingNeskConnectAbortsIt) {
    setCamera(kBackYard, {{QStringLiteral("fault"), QStringLiteral("ignore_connect")}});
    // The 120000 ms NESK timeout exceeds the 20000 ms wait below, so only the abort ends the
    // connect in time.
    NeskTimings::connectTimeoutMs().store(120000);  // only the abort can end the connect
    Watch w;
    CameraSession* c = client(kBackYard, &w);
    c->play(VideoQuality::HD, false, QString());
    ASSERT_TRUE(waitFor([&] { return w.played.contains(PlayStatus::EstablishingConnection); }));
    spinFor(200);
    c->destroy();
    ASSERT_TRUE(waitFor([&] { return w.destroyed == 1; }, 20000));
    EXPECT_TRUE(w.failed.isEmpty());
    clients_.removeAll(c);
    delete c;
}

TEST_F(CameraSessionSimTest, IdleClientHandsOutNoFrame) {
    Watch w;
    CameraSession* c = client(kHallway, &w);
    FrameInfo info;
    // width is preset to prove an idle client leaves info unwritten, while speed is still set to
    // 0.
    info.width = 7;
    int speed = 5;
    EXPECT_TRUE(c->getCurrentFrame(&info, true, &speed).isNull());
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(info.width, 7);  // untouched
    c->playAudio();            // refused: not connected
    // Like playAudio, a motor command while idle must not raise failed.
    c->controlMotor(1);
    spinFor(100);
    EXPECT_TRUE(w.failed.isEmpty());
}

// While a cloud call blocks the worker thread, later requests wait for it and
// then run in arrival order; the play gives up when a stop or destroy came
// meanwhile, and Destroying is final.
TEST_F(CameraSessionSimTest, RequestsWaitForABlockingCloudCall) {
    // The 1500 ms HTTP timeout lets the held device pass give up quickly. It is restored to 10000
    // at the end.
    BlockingHttpCall::defaultTimeoutMs().store(1500);
    struct Case {
        const char* name;
        std::function<void(CameraSession*)> meanwhile;
        QStringList events;  // what the client reports once the requests have run
        ConnectStatus status;
        // P2P sessions the simulated camera holds once the queued requests have settled.
        int sessions;
        const char* settled;  // logged by the last request queued
        // How many times the settled text must be logged before the checks run. The destroy case
        // expects two dropped requests logged.
        int settledCount;
    };
    const Case cases[] = {
        {"stop, rename, then play again",
         [](CameraSession* c) {
             c->stopPlay();
             VyotCameraStat renamed;
             renamed.name = QStringLiteral("renamed");
             renamed.isOnline = true;
             c->setInfo(renamed);
             c->play(VideoQuality::HD, false, QString());  // refused: the stop is pending
             c->checkPowerOnce();
         },
         {QStringLiteral("stopped"), QStringLiteral("name renamed")},
         ConnectStatus::Disconnected,
         0,
         "failed to set video quality",
         1},
        {"destroy, then requests that must not run",
         [](CameraSession* c) {
             c->destroy();
             c->stopPlay();  // must not undo Destroying
             c->play(VideoQuality::HD, false, QString());
             c->sleep();  // queued behind the destroy: never runs
             c->checkPowerOnce();
         },
         {QStringLiteral("destroyed")},
         ConnectStatus::Destroying,
         0,
         "request dropped, the client is destroyed",
         2},
    };
    for (const Case& k : cases) {
        MessageCapture log;
        Watch w;
        CameraSession* c = client(kFrontDoor, &w);
        // The play's device pass hangs, so everything meanwhile queues behind it on the worker
        // thread.
        ASSERT_TRUE(holdNextDevicePass([c] { c->play(VideoQuality::HD, false, QString()); })) << k.name;
        k.meanwhile(c);
        // Whatever else was queued has run once the request queued last has.
        c->setVideoQuality(VideoQuality::HD);
        // In the stop case, the set-quality request fails because the client is Disconnected
        // again, which is logged once.
        ASSERT_TRUE(waitFor([&] { return log.count(QLatin1String(k.settled)) >= k.settledCount; })) << k.name;
        // In both cases the held play's timeout arrives after a stop or destroy, so its error is
        // suppressed instead of reported.
        EXPECT_TRUE(log.contains(QStringLiteral("ignore error report for stopping"))) << k.name;
        EXPECT_EQ(w.events, k.events) << k.name;
        EXPECT_EQ(c->status(), k.status) << k.name;
        // 0 in both cases: the abandoned play never opened a P2P session.
        EXPECT_EQ(sessionsOf(kFrontDoor), k.sessions) << k.name;
        if (k.status == ConnectStatus::Disconnected) {
            // The client takes a new play and plays it to the end.
            c->play(VideoQuality::HD, false, QString());
            ASSERT_TRUE(waitFor([&] { return w.playing(); })) << k.name;
            EXPECT_EQ(c->status(), ConnectStatus::Connected);
            EXPECT_TRUE(waitFor([&] { return sessionsOf(kFrontDoor) == 1; })) << k.name;
            EXPECT_TRUE(w.failed.isEmpty()) << k.name;
            c->stopPlay();
            EXPECT_TRUE(waitFor([&] { return sessionsOf(kFrontDoor) == 0; })) << k.name;
        }
    }
    BlockingHttpCall::defaultTimeoutMs().store(10000);
}

// The tile asks for the power state every 3 s while a camera is silent, and
// each check blocks the camera's worker thread for as long as the cloud
// takes. While the cloud hangs only one check is in flight; once it answers
// again, a wake is not kept waiting behind the checks asked for meanwhile.
TEST_F(CameraSessionSimTest, PowerChecksDoNotPileUpWhileTheCloudHangs) {
    BlockingHttpCall::defaultTimeoutMs().store(1500);
    MessageCapture log;
    Watch w;
    CameraSession* c = client(kFrontDoor, &w);
    const QString host = QUrl(ClientConfig::instance().apiBaseUrl()).host();
    const QString rpc = QStringLiteral("/app/home/rpc/") + QLatin1String(kFrontDoor.did);
    // Request counts are cumulative across tests, so a baseline is taken first.
    const int before = sim_->requestCount(host, rpc);
    // No count is given, so the fault holds every request to this path until clearFaults.
    ASSERT_TRUE(sim_->setFault({{QStringLiteral("host"), host},
                                {QStringLiteral("path"), rpc},
                                {QStringLiteral("mode"), QStringLiteral("hang")}}));
    c->checkPowerOnce();
    // The first check has reached the cloud and is now blocked there.
    ASSERT_TRUE(waitFor([&] { return sim_->requestCount(host, rpc) == before + 1; }));
    // The timer's later checks while the first one hangs.
    for (int i = 0; i < 5; ++i) c->checkPowerOnce();
    ASSERT_TRUE(sim_->clearFaults());  // the network is back
    c->wakeUp();
    ASSERT_TRUE(waitFor([&] { return !w.power.isEmpty(); }));
    EXPECT_EQ(w.power, QList<bool>{true});
    // Only the first check failed. The five asked for while it hung produced no failure log.
    EXPECT_EQ(log.count(QLatin1String("fail to check power status")), 1);
    // before + 2 shows that none of the five queued checks sent a request.
    EXPECT_EQ(sim_->requestCount(host, rpc), before + 2);  // the hung check, then the wake
    // With nothing in flight the next check goes out again.
    c->checkPowerOnce();
    // A third request proves the in-flight guard was released once the wake finished.
    EXPECT_TRUE(waitFor([&] { return sim_->requestCount(host, rpc) == before + 3; }));
    BlockingHttpCall::defaultTimeoutMs().store(10000);
}

// Sound asked for where no sound output can be opened is reported as
// unavailable, not as playing.
TEST_F(CameraSessionSimTest, SoundWithoutAnOutputIsReportedUnavailable) {
    // 0 makes no sound output available. The setting is restored to -1 once the unavailable signal
    // has arrived.
    AudioDevice::outputAvailability().store(0);
    Watch w;
    int unavailable = 0;
    int played = 0;
    CameraSession* c = client(kFrontDoor, &w);
    QObject::connect(c, &CameraSession::audioUnavailable, &w.context, [&] { ++unavailable; });
    QObject::connect(c, &CameraSession::audioPlayed, &w.context, [&] { ++played; });
    c->play(VideoQuality::HD, false, QString());
    ASSERT_TRUE(waitFor([&] { return w.playing(); }));
    c->playAudio();
    // The client stays Connected and reports audioUnavailable once, never audioPlayed.
    EXPECT_TRUE(waitFor([&] { return unavailable == 1; }));
    AudioDevice::outputAvailability().store(-1);
    EXPECT_EQ(played, 0);
    EXPECT_EQ(c->status(), ConnectStatus::Connected);
}
