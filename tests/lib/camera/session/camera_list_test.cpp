// The camera list manager against a stand-in cloud: initial load with rooms,
// the shared retry budget, refreshes that add, remove and take cameras
// offline, and the stop hand-shake.
#include "camera/session/camera_list.h"
#include "camera/session/camera_session.h"
#include "camera/session/meta_types.h"
#include "support/cloud_network_fixture.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <functional>

namespace {

QJsonObject camera(const QString& did, bool online = true, const QString& model = QStringLiteral("m.cam")) {
    return QJsonObject{
        {QStringLiteral("did"), did},
        {QStringLiteral("model"), model},
        {QStringLiteral("name"), QStringLiteral("cam ") + did},
        {QStringLiteral("isOnline"), online},
        {QStringLiteral("shareFlag"), 0},
        {QStringLiteral("extra"), QJsonObject{{QStringLiteral("fw_version"), QStringLiteral("1.0.0_0001")},
                                              {QStringLiteral("isSetPincode"), 0}}}};
}

// Device ids as the manager reported them, taken at emission time (a
// removed client is deleted soon after).
struct Reports {
    QObject context;  // the connections end with the Reports
    QList<QStringList> loaded;
    QStringList added;
    QStringList removed;
    int failed = 0;
    // Error code of the most recent startFailed; the retry test expects 2 once the budget is
    // spent.
    int lastFailure = 0;
    int stopped = 0;

    // Call before start() or stop(): with no clients stop() emits stopped before it returns, and
    // the stop test counts it on the very next line.
    void watch(CameraList* mgr) {
        QObject::connect(mgr, &CameraList::deviceListLoaded, &context, [this](const QList<CameraSession*>& list) {
            QStringList dids;
            for (CameraSession* c : list) dids << c->did();
            loaded << dids;
        });
        QObject::connect(mgr, &CameraList::cameraAdded, &context, [this](CameraSession* c) { added << c->did(); });
        QObject::connect(mgr, &CameraList::cameraRemoved, &context, [this](CameraSession* c) { removed << c->did(); });
        QObject::connect(mgr, &CameraList::startFailed, &context, [this](int err) {
            ++failed;
            lastFailure = err;
        });
        QObject::connect(mgr, &CameraList::stopped, &context, [this]() { ++stopped; });
    }
};

// Wraps a result in the code-0 envelope; the handler's failing replies keep code 0 but leave out
// "result".
QJsonObject ok(const QJsonValue& result) {
    return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("result"), result}};
}

}  // namespace

class ListMgrTest : public CloudNetworkTest {
protected:
    // The base SetUp runs first so server_ exists before its handler is set. The profile list
    // admits only model "m.cam".
    void SetUp() override {
        CloudNetworkTest::SetUp();
        registerCameraMetaTypes();
        ClientConfig::instance().parseDeviceProfiles(R"({"devices":[{"model":"m.cam","nesk_version":-1}]})");
        // One room, "Hall", listing "a" and an empty id; after the initial load "a" gets the
        // hall's name and icon and "b", which no room lists, gets an empty name.
        rooms_ = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                        {QStringLiteral("name"), QStringLiteral("Hall")},
                                        {QStringLiteral("icon"), QStringLiteral("hall.png")},
                                        {QStringLiteral("dids"), QJsonArray{QStringLiteral("a"), QString()}}}};
        // A path ending in /homeroom/getroom counts as a room request and every other path as a
        // device request. Each fail counter gives one bad reply per request until it reaches zero,
        // so failRooms_ = 3 spoils the first three room replies and the fourth succeeds.
        server_->setHandler([this](const ReceivedRequest& r) {
            if (r.path.endsWith("/homeroom/getroom")) {
                ++roomRequests_;
                if (failRooms_ > 0) {
                    --failRooms_;
                    return QJsonObject{{QStringLiteral("code"), 0}};  // no "result": a bad reply
                }
                return ok(rooms_);
            }
            ++deviceRequests_;
            if (failDevices_ > 0) {
                --failDevices_;
                return QJsonObject{{QStringLiteral("code"), 0}};
            }
            return ok(QJsonObject{{QStringLiteral("list"), devices_}});
        });
    }

    // The manager is destroyed only after stopped arrives, because its clients wind down on their
    // own threads. Sending the pending DeferredDelete events then deletes objects released during
    // the stop before the cloud fixture goes away.
    void TearDown() override {
        if (mgr_) {
            bool stopped = false;
            QObject context;
            QObject::connect(mgr_.get(), &CameraList::stopped, &context, [&stopped]() { stopped = true; });
            mgr_->stop();
            waitFor([&] { return stopped; });
            mgr_.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        CloudNetworkTest::TearDown();
    }

    // Assigning mgr_ destroys any earlier manager. The 60 s default keeps periodic refreshes out
    // of a test; the refresh tests pass 150 ms.
    CameraList* makeManager(int refreshMs = 60000) {
        mgr_ = std::make_unique<CameraList>();
        mgr_->setRefreshInterval(refreshMs);
        return mgr_.get();
    }

    QJsonArray rooms_;
    QJsonArray devices_;
    int failRooms_ = 0;
    int failDevices_ = 0;
    int roomRequests_ = 0;
    int deviceRequests_ = 0;
    std::unique_ptr<CameraList> mgr_;
};

TEST_F(ListMgrTest, InitialLoadGivesClientsTheirRooms) {
    devices_ = QJsonArray{camera(QStringLiteral("a")), camera(QStringLiteral("b")),
                          camera(QStringLiteral("x"), true, QStringLiteral("unknown.model"))};
    CameraList* mgr = makeManager();
    Reports r;
    r.watch(mgr);
    mgr->start();
    ASSERT_TRUE(waitFor([&] { return r.loaded.size() == 1; }));
    EXPECT_EQ(r.loaded.at(0), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));  // unknown model dropped
    const auto& clients = mgr->cameraClients();
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(clients.at(0)->roomName(), QStringLiteral("Hall"));
    EXPECT_EQ(clients.at(0)->roomIcon(), QStringLiteral("hall.png"));
    EXPECT_EQ(clients.at(1)->roomName(), QString());
    EXPECT_EQ(mgr->roomList().size(), 1);
}

TEST_F(ListMgrTest, ThreeFailuresAreRetriedAFourthFailsTheStart) {
    struct Case {
        int failRooms, failDevices;
        bool loads;
    };
    // Room and device failures draw on one budget: {1, 2} is three bad replies in all and still
    // loads, while {2, 2} and {4, 0} are four and fail the start.
    for (const Case c : {Case{3, 0, true}, Case{1, 2, true}, Case{2, 2, false}, Case{4, 0, false}}) {
        failRooms_ = c.failRooms;
        failDevices_ = c.failDevices;
        CameraList* mgr = makeManager();
        Reports r;
        r.watch(mgr);
        mgr->start();
        ASSERT_TRUE(waitFor([&] { return r.loaded.size() + r.failed > 0; }));
        EXPECT_EQ(r.loaded.size(), c.loads ? 1 : 0) << c.failRooms << "/" << c.failDevices;
        EXPECT_EQ(r.failed, c.loads ? 0 : 1) << c.failRooms << "/" << c.failDevices;
        if (!c.loads) {
            EXPECT_EQ(r.lastFailure, 2);
        }
        // Destroyed without stop() so that the next case starts from a fresh manager; TearDown
        // only stops the last one.
        mgr_.reset();
    }
}

TEST_F(ListMgrTest, RefreshAddsRemovesAndBelievesOfflineOnTheSecondReport) {
    devices_ = QJsonArray{camera(QStringLiteral("a")), camera(QStringLiteral("b"))};
    CameraList* mgr = makeManager(150);
    Reports r;
    r.watch(mgr);
    mgr->start();
    ASSERT_TRUE(waitFor([&] { return r.loaded.size() == 1; }));
    CameraSession* a = mgr->cameraClients().at(0);

    // "b" goes, "c" comes, "a" is reported offline once.
    devices_ = QJsonArray{camera(QStringLiteral("a"), false), camera(QStringLiteral("c"))};
    ASSERT_TRUE(waitFor([&] { return r.added.size() == 1 && r.removed.size() == 1; }));
    EXPECT_EQ(r.added, QStringList{QStringLiteral("c")});
    EXPECT_EQ(r.removed, QStringList{QStringLiteral("b")});
    // Lets queued events run before the check, so a single offline report has had every chance to
    // act; "a" must still be online.
    QCoreApplication::processEvents();
    EXPECT_TRUE(a->isOnline());

    // The second offline report in a row is believed.
    ASSERT_TRUE(waitFor([&] { return !a->isOnline(); }));
    EXPECT_EQ(r.loaded.size(), 1);  // the list never became empty
    EXPECT_EQ(roomRequests_, 1);    // refreshes ask for devices only
    EXPECT_EQ(mgr->cameraClients().size(), 2);
}

// An account without cameras still gets deviceListLoaded, with an empty list. The first camera
// then arrives as a second full load rather than as cameraAdded, and when the list empties again
// it is removed and an empty load follows.
TEST_F(ListMgrTest, EmptyAccountThenFirstCameraLoadsTheListAgain) {
    CameraList* mgr = makeManager(150);
    Reports r;
    r.watch(mgr);
    mgr->start();
    ASSERT_TRUE(waitFor([&] { return r.loaded.size() == 1; }));
    EXPECT_TRUE(r.loaded.at(0).isEmpty());

    devices_ = QJsonArray{camera(QStringLiteral("a"))};
    ASSERT_TRUE(waitFor([&] { return r.loaded.size() == 2; }));
    EXPECT_TRUE(r.added.isEmpty());
    EXPECT_EQ(r.loaded.at(1), QStringList{QStringLiteral("a")});

    devices_ = QJsonArray{};
    ASSERT_TRUE(waitFor([&] { return r.loaded.size() == 3; }));
    EXPECT_EQ(r.removed, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(r.loaded.at(2).isEmpty());
}

// stopped must come exactly once: at once from stop() when there are no clients, otherwise only
// after every client has gone. The processEvents call gives a second emission the chance to show
// up.
TEST_F(ListMgrTest, StopEmitsStoppedOnceAfterEveryClientIsGone) {
    {
        CameraList* mgr = makeManager();
        Reports r;
        r.watch(mgr);
        mgr->stop();  // no clients: at once
        EXPECT_EQ(r.stopped, 1);
        mgr_.reset();
    }
    devices_ = QJsonArray{camera(QStringLiteral("a")), camera(QStringLiteral("b")), camera(QStringLiteral("c"))};
    CameraList* mgr = makeManager();
    Reports r;
    r.watch(mgr);
    mgr->start();
    ASSERT_TRUE(waitFor([&] { return r.loaded.size() == 1; }));
    mgr->stop();
    EXPECT_EQ(r.stopped, 0);  // the clients wind down on their own threads
    ASSERT_TRUE(waitFor([&] { return r.stopped > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.stopped, 1);
    EXPECT_TRUE(mgr->cameraClients().isEmpty());
    mgr_.reset();
}
