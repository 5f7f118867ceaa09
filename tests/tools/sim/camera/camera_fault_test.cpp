// Faults of the simulated cameras and the codes a client sees for them.

#include <QJsonObject>

#include <future>

#include "fleet_fixture.h"
#include "iotc/iotc_api.h"

namespace {

// Puts simulated cameras into faults through the fleet's setters, then checks the code that a
// TestClient or the raw IOTC calls return. It also checks that lifting or clearing a fault brings
// normal behaviour back. startLive sends the live-start JSON with sound off and quality 1 and
// returns the send result.
int startLive(TestClient& client) {
    QJsonObject o;
    o.insert(QStringLiteral("enableaudio"), false);
    o.insert(QStringLiteral("mac"), QString());
    o.insert(QStringLiteral("videoquality"), 1);
    return client.sendJson(0x1FF, o);
}

}  // namespace

using CameraFault = FleetTest;

TEST_F(CameraFault, ConnectRefusedOrAsleep) {
    TestClient client(fleet_);
    const SimCameraSpec cameraSpec = cams::h264Partial();
    ASSERT_TRUE(fleet_.setRefuseConnect(cameraSpec.deviceId, true));
    // A refused connect is lifted by the same setter. A sleeping camera reports offline until
    // woken, and going back to sleep closes the open session from the camera's end.
    EXPECT_EQ(client.connect(cameraSpec), ULO_IOTC_ERR_CONNECT_REFUSED);
    ASSERT_TRUE(fleet_.setRefuseConnect(cameraSpec.deviceId, false));
    EXPECT_GE(client.connect(cameraSpec), 0);

    const SimCameraSpec sleeper = cams::sleeper();
    EXPECT_EQ(client.connect(sleeper), ULO_IOTC_ERR_DEVICE_OFFLINE);
    ASSERT_TRUE(fleet_.setAsleep(sleeper.deviceId, false));
    EXPECT_GE(client.open(sleeper), 0);
    // Falling asleep ends the session.
    ASSERT_TRUE(fleet_.setAsleep(sleeper.deviceId, true));
    EXPECT_TRUE(waitUntil([&] { return IOTC_Session_Check(client.sid(), nullptr) == ULO_IOTC_ERR_CLOSED_BY_REMOTE; }));

    SimCameraSpec unknown = cameraSpec;
    // An id that no camera has gives its own code, distinct from refused or offline.
    unknown.p2pId = QStringLiteral("UIDNOBODY");
    EXPECT_EQ(client.connect(unknown), ULO_IOTC_ERR_UNKNOWN_DEVICE);
}

// A camera on a poor link refuses every third connect and takes the others,
// counted across clients, so a test knows which attempt fails.
TEST_F(CameraFault, FlakyCameraRefusesEveryNthConnect) {
    SimCameraSpec flaky = cams::h264Partial();
    flaky.deviceId = QStringLiteral("cam.flaky");
    flaky.p2pId = QStringLiteral("UIDCAMFLAKY");
    flaky.connectFailEvery = 3;
    ASSERT_TRUE(fleet_.addCamera(flaky)) << qPrintable(fleet_.lastError());
    TestClient first(fleet_);
    TestClient second(fleet_);
    for (int attempt = 1; attempt <= 7; ++attempt) {
        SCOPED_TRACE(attempt);
        // Attempts alternate between two clients, yet refusals fall on attempts 3 and 6, so the
        // every-third count belongs to the camera, not to a client.
        const int rc = (attempt % 2 ? first : second).connect(flaky);
        if (attempt % 3 == 0)
            EXPECT_EQ(rc, ULO_IOTC_ERR_CONNECT_REFUSED);
        else
            EXPECT_GE(rc, 0);
    }
    // The other cameras keep their luck.
    TestClient other(fleet_);
    // Another camera accepts three connects in a row, so only the flaky camera counts.
    for (int attempt = 1; attempt <= 3; ++attempt) EXPECT_GE(other.connect(cams::h264Partial()), 0);
}

TEST_F(CameraFault, UnansweredConnectBlocksUntilStopped) {
    const SimCameraSpec cameraSpec = cams::h265Whole();
    ASSERT_TRUE(fleet_.setIgnoreConnect(cameraSpec.deviceId, true));
    ensureIotcLibrary();
    ASSERT_EQ(IOTC_Set_Directory("127.0.0.1", fleet_.directoryPort()), 0);
    const int sid = IOTC_Get_SessionID();
    ASSERT_GE(sid, 0);
    const QByteArray uid = cameraSpec.p2pId.toLatin1();
    // The connect blocks, so it runs on another thread. The lambda holds uid and sid by reference,
    // and both outlive it because connect.get() is called before they leave scope.
    auto connect = std::async(std::launch::async, [&] { return IOTC_Connect_ByUID_Parallel(uid.constData(), sid); });
    // The camera's session count shows the request arrived, and the 500 ms wait shows the call is
    // still blocked before it is stopped by session id.
    ASSERT_TRUE(waitUntil([&] { return fleet_.sessionCount(cameraSpec.deviceId) == 1; }));
    EXPECT_EQ(connect.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    EXPECT_EQ(IOTC_Connect_Stop_BySID(sid), 0);
    EXPECT_EQ(connect.get(), ULO_IOTC_ERR_CONNECT_STOPPED);
    IOTC_Session_Close(sid);
}

TEST_F(CameraFault, AccountChecks) {
    TestClient client(fleet_);
    const SimCameraSpec cameraSpec = cams::h264Whole();
    struct Case {
        const char* name;
        QString password;
        TestClient::Account account;
        int expected;
    };
    // Each case changes one credential against the same camera; where the account kind is under
    // test the password is left empty.
    const Case cases[] = {
        {"wrong password", QStringLiteral("not-it"), TestClient::Account::kAsProduct, ULO_AV_ERR_WRONG_PASSWORD},
        {"signature over other data", QString(), TestClient::Account::kBadSignature, ULO_AV_ERR_AUTH_REFUSED},
        {"plain account to an encrypted camera", QString(), TestClient::Account::kPlain, ULO_AV_ERR_AUTH_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client.open(cameraSpec, c.password, c.account), c.expected);
    }
    // The camera's password changed behind the cloud's back.
    ASSERT_TRUE(fleet_.setPassword(cameraSpec.deviceId, QStringLiteral("changed")));
    EXPECT_EQ(client.open(cameraSpec), ULO_AV_ERR_WRONG_PASSWORD);
    EXPECT_GE(client.open(cameraSpec, QStringLiteral("changed")), 0);
    // Clearing the camera's faults gives it back the cloud's password.
    ASSERT_TRUE(fleet_.clearFaults(cameraSpec.deviceId));
    // After clearFaults the changed password is refused again and the default one works.
    EXPECT_EQ(client.open(cameraSpec, QStringLiteral("changed")), ULO_AV_ERR_WRONG_PASSWORD);
    EXPECT_GE(client.open(cameraSpec), 0);
}

TEST_F(CameraFault, CameraClosesMidStream) {
    const SimCameraSpec cameraSpec = cams::h265Partial();
    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);
    ASSERT_EQ(startLive(client), 0);
    ReceivedFrame f;
    ASSERT_TRUE(client.nextPicture(f));
    ASSERT_GT(f.rc, 0);
    ASSERT_TRUE(fleet_.closeSessions(cameraSpec.deviceId));
    // Drains frames still in flight; the loop ends at the first non-positive rc or failed read,
    // and that rc must be the remote-close code.
    while (client.nextVideoChannel(f) && f.rc > 0) {
    }
    EXPECT_EQ(f.rc, ULO_AV_ERR_CLOSED_BY_REMOTE);
}

TEST_F(CameraFault, StoppedFramesLeaveALiveSessionSilenceEndsIt) {
    // Stopping frames for 3000 ms outlasts the 2000 silence bound, yet the 100 keep-alives hold
    // the session open. setSilent stops those too, so the session ends in a remote timeout.
    iotc::Tuning t = iotc::tuning();
    t.keepAliveMs = 100;
    t.silenceMs = 2000;
    iotc::setTuning(t);
    const SimCameraSpec cameraSpec = cams::h264Partial();
    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);
    ASSERT_EQ(startLive(client), 0);
    ReceivedFrame f;
    ASSERT_TRUE(client.nextPicture(f));

    // No frames, past the silence bound: no data, and the session is fine.
    ASSERT_TRUE(fleet_.setStopFrames(cameraSpec.deviceId, true));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    while (std::chrono::steady_clock::now() < until) client.nextVideoChannel(f, 100);
    EXPECT_FALSE(client.nextVideoChannel(f, 500));
    EXPECT_EQ(f.rc, ULO_AV_ERR_NO_DATA);
    EXPECT_EQ(IOTC_Session_Check(client.sid(), nullptr), 0);
    ASSERT_TRUE(fleet_.setStopFrames(cameraSpec.deviceId, false));
    ASSERT_TRUE(client.nextPicture(f));
    EXPECT_GT(f.rc, 0);

    // Nothing at all, keep-alives included: the remote time-out.
    ASSERT_TRUE(fleet_.setSilent(cameraSpec.deviceId, true));
    // Each read waits up to 30000, long enough for the silence bound to expire during a single
    // read.
    while (client.nextVideoChannel(f, 30000) && f.rc > 0) {
    }
    EXPECT_EQ(f.rc, ULO_AV_ERR_REMOTE_TIMEOUT);
    EXPECT_EQ(IOTC_Session_Check(client.sid(), nullptr), ULO_IOTC_ERR_REMOTE_TIMEOUT);
    // The camera notices the client went away.
    EXPECT_TRUE(waitUntil([&] { return fleet_.sessionCount(cameraSpec.deviceId) == 0; }));
}
