// Sessions: connect through the directory, session information, the connect's
// failures and its stop from another thread, closed and unknown session ids,
// and several sessions on several threads at once.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>

#include "iotc/socket_util.h"
#include "iotc_test_env.h"

using iotc::wire::Message;
using iotc::wire::PayloadReader;
using iotc::wire::PayloadWriter;

using IotcSession = IotcTest;

// connectTo points the directory at camera.port(), and the session is then expected to report that
// same port as the remote end. So the fake camera answers both the directory lookup and the
// session on one port.
TEST_F(IotcSession, ConnectReportsTheCamera) {
    FakeCamera camera;
    const int sid = connectTo(camera);
    ASSERT_GE(sid, 0);
    UloIotcSessionInfo info{};
    ASSERT_EQ(IOTC_Session_Check(sid, &info), 0);
    EXPECT_EQ(info.mode, ULO_IOTC_MODE_LAN);
    EXPECT_STREQ(info.remoteIp, "127.0.0.1");
    EXPECT_EQ(info.remotePort, camera.port());
    EXPECT_STREQ(info.uid, camera.options().uid.c_str());
    EXPECT_EQ(info.version, 7u);
    EXPECT_EQ(info.natType, 4);
}

TEST_F(IotcSession, ConnectFailures) {
    FakeCamera camera;
    // A port where nothing listens.
    std::uint16_t closedPort = 0;
    // Port 0 lets the OS pick a free port and write it to closedPort. Closing the socket at once
    // leaves that port with no listener, so the directory case below fails with
    // ULO_IOTC_ERR_NETWORK.
    const int fd = iotc::net::listenTcp("127.0.0.1", 0, &closedPort);
    ::close(fd);

    struct Case {
        const char* name;
        std::string uid;
        std::uint16_t directoryPort;
        int expected;
    };
    // The oversized UID is ULO_IOTC_MAX_UID_LENGTH + 1 characters, one past the bound. All cases
    // but the last use the camera's port, so only the UID decides their result.
    const Case cases[] = {
        {"unknown UID", "NOSUCHCAMERA00000001", camera.port(), ULO_IOTC_ERR_UNKNOWN_DEVICE},
        {"empty UID", "", camera.port(), ULO_IOTC_ERR_INVALID_ARG},
        {"UID too long", std::string(ULO_IOTC_MAX_UID_LENGTH + 1, 'A'), camera.port(), ULO_IOTC_ERR_INVALID_ARG},
        {"UID with a space", "FAKE CAM", camera.port(), ULO_IOTC_ERR_INVALID_ARG},
        {"directory unreachable", camera.options().uid, closedPort, ULO_IOTC_ERR_NETWORK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is set per case because the last case points it at the closed port instead
        // of the camera.
        ASSERT_EQ(IOTC_Set_Directory("127.0.0.1", c.directoryPort), 0);
        const int sid = IOTC_Get_SessionID();
        ASSERT_GE(sid, 0);
        // Each case reserves a fresh id and records it for TearDown; after any failed connect the
        // id must not count as a live session, so the check on it reports
        // ULO_IOTC_ERR_INVALID_SID.
        sessions_.push_back(sid);
        EXPECT_EQ(IOTC_Connect_ByUID_Parallel(c.uid.c_str(), sid), c.expected);
        EXPECT_EQ(IOTC_Session_Check(sid, nullptr), ULO_IOTC_ERR_INVALID_SID);
    }
    // Both the malformed host name and a null host are refused before any lookup.
    EXPECT_EQ(IOTC_Set_Directory("not a host name at all", 1), ULO_IOTC_ERR_INVALID_ARG);
    EXPECT_EQ(IOTC_Set_Directory(nullptr, 1), ULO_IOTC_ERR_INVALID_ARG);
}

TEST_F(IotcSession, UnknownAndClosedSessionIdsAreInvalid) {
    FakeCamera camera;
    // Ids the library never handed out, negative and large, must be refused by every call that
    // takes a session id, connect included.
    for (int sid : {-1, 64, 100000}) {
        SCOPED_TRACE(sid);
        EXPECT_EQ(IOTC_Connect_ByUID_Parallel("FAKECAM00000000001", sid), ULO_IOTC_ERR_INVALID_SID);
        EXPECT_EQ(IOTC_Session_Check(sid, nullptr), ULO_IOTC_ERR_INVALID_SID);
        EXPECT_EQ(IOTC_Session_Close(sid), ULO_IOTC_ERR_INVALID_SID);
        EXPECT_EQ(IOTC_Session_Get_Free_Channel(sid), ULO_IOTC_ERR_INVALID_SID);
        EXPECT_EQ(RDT_Create(sid, 100, 1), ULO_IOTC_ERR_INVALID_SID);
    }

    const int av = startAv(camera);
    ASSERT_GE(av, 0);
    // startAv goes through connectTo, which appends the id it reserved, so the last entry of
    // sessions_ is the session behind av.
    const int sid = sessions_.back();
    ASSERT_EQ(IOTC_Session_Close(sid), 0);
    std::vector<char> buf(1024);
    int a = 0, e = 0, is = 0;
    unsigned idx = 0, type = 0;
    EXPECT_EQ(IOTC_Session_Check(sid, nullptr), ULO_IOTC_ERR_INVALID_SID);
    EXPECT_EQ(IOTC_Session_Close(sid), ULO_IOTC_ERR_INVALID_SID);
    // Once its session is closed, calls on the still-held AV index report
    // ULO_IOTC_ERR_INVALID_SID. In contrast, an AV index of -1 gets ULO_AV_ERR_INVALID_ARG two
    // lines below.
    EXPECT_EQ(avClientStart2(sid, "admin", "secret", 1, nullptr, 0, nullptr), ULO_IOTC_ERR_INVALID_SID);
    EXPECT_EQ(avRecvFrameData2(av, buf.data(), 1024, &a, &e, nullptr, 0, &is, &idx), ULO_IOTC_ERR_INVALID_SID);
    EXPECT_EQ(avRecvIOCtrl(av, &type, buf.data(), 1024, 10), ULO_IOTC_ERR_INVALID_SID);
    EXPECT_EQ(avSendIOCtrl(av, 0x1FF, buf.data(), 8), ULO_IOTC_ERR_INVALID_SID);
    EXPECT_EQ(avRecvFrameData2(-1, buf.data(), 1024, &a, &e, nullptr, 0, &is, &idx), ULO_AV_ERR_INVALID_ARG);

    // The camera saw the close.
    auto peer = camera.waitSession(1, 5000);
    ASSERT_TRUE(peer);
    // waitGone is given a longer bound than waitSession, since the close reaches the camera over
    // the socket after IOTC_Session_Close has returned.
    EXPECT_TRUE(peer->waitGone(10000));
}

TEST_F(IotcSession, AuthChecksThePassword) {
    FakeCamera camera;
    const int sid = connectTo(camera);
    // servType starts at 99 so that reading 0 afterwards shows the call wrote it.
    unsigned servType = 99;
    int resend = 0;
    // A wrong password leaves the session usable: the next start on the same session and channel 0
    // succeeds.
    EXPECT_EQ(avClientStart2(sid, "admin", "wrong", 10, &servType, 0, &resend), ULO_AV_ERR_WRONG_PASSWORD);
    const int av = avClientStart2(sid, "admin", "secret", 10, &servType, 0, &resend);
    EXPECT_GE(av, 0);
    EXPECT_EQ(resend, 1);
    EXPECT_EQ(servType, 0u);
    // A second start on channel 0 of a session that already has an AV client there is refused with
    // ULO_AV_ERR_CHANNEL_IN_USE.
    EXPECT_EQ(avClientStart2(sid, "admin", "secret", 10, &servType, 0, &resend), ULO_AV_ERR_CHANNEL_IN_USE);

    auto peer = camera.waitSession(1, 5000);
    Message auth;
    ASSERT_TRUE(peer->waitFor(iotc::wire::kAuth, auth, 5000));
    PayloadReader r(auth.payload);
    std::string account, password;
    // The auth payload is read as two length-prefixed texts, account then password, each bounded
    // to 100 bytes; only the account is compared.
    ASSERT_TRUE(r.text(account, 100) && r.text(password, 100));
    EXPECT_EQ(account, "admin");
}

TEST_F(IotcSession, AuthTimesOutWhenTheCameraDoesNotAnswer) {
    FakeCamera::Options o;
    o.answerAuth = false;
    FakeCamera camera(o);
    const int sid = connectTo(camera);
    // With answerAuth off, the camera takes the auth message but never replies, so the start must
    // end at its timeout argument of 1.
    EXPECT_EQ(avClientStart2(sid, "admin", "secret", 1, nullptr, 0, nullptr), ULO_AV_ERR_TIMEOUT);
}

TEST_F(IotcSession, StopEndsABlockedConnectFromAnotherThread) {
    FakeCamera::Options o;
    o.answerGreeting = false;
    FakeCamera camera(o);
    ASSERT_EQ(IOTC_Set_Directory("127.0.0.1", camera.port()), 0);
    const int sid = IOTC_Get_SessionID();
    sessions_.push_back(sid);
    // The connect runs on its own thread and captures o and sid by reference; both outlive it
    // because connect.get() below waits for it.
    auto connect = std::async(std::launch::async, [&] { return IOTC_Connect_ByUID_Parallel(o.uid.c_str(), sid); });
    ASSERT_TRUE(camera.waitSession(1, 10000));  // the greeting reached the camera: the connect waits
    // With answerGreeting off, the connect must still be blocked 200 ms after the greeting
    // arrived; only then is the stop tested.
    EXPECT_EQ(connect.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(IOTC_Connect_Stop_BySID(sid), 0);
    EXPECT_EQ(connect.get(), ULO_IOTC_ERR_CONNECT_STOPPED);

    // A stop made before the connect holds for the session id.
    const int sid2 = IOTC_Get_SessionID();
    sessions_.push_back(sid2);
    // The stop is accepted for an id that has no connect yet, and the later connect on that id
    // returns ULO_IOTC_ERR_CONNECT_STOPPED without waiting.
    EXPECT_EQ(IOTC_Connect_Stop_BySID(sid2), 0);
    EXPECT_EQ(IOTC_Connect_ByUID_Parallel(o.uid.c_str(), sid2), ULO_IOTC_ERR_CONNECT_STOPPED);
}

TEST_F(IotcSession, CloseDuringAConnectEndsIt) {
    FakeCamera::Options o;
    o.answerGreeting = false;
    FakeCamera camera(o);
    ASSERT_EQ(IOTC_Set_Directory("127.0.0.1", camera.port()), 0);
    // This id is not put into sessions_, because the test closes it itself below.
    const int sid = IOTC_Get_SessionID();
    auto connect = std::async(std::launch::async, [&] { return IOTC_Connect_ByUID_Parallel(o.uid.c_str(), sid); });
    ASSERT_TRUE(camera.waitSession(1, 10000));
    EXPECT_EQ(IOTC_Session_Close(sid), 0);
    // Closing the session while its connect waits ends the connect with ULO_IOTC_ERR_INVALID_SID,
    // not the stop code.
    EXPECT_EQ(connect.get(), ULO_IOTC_ERR_INVALID_SID);
}

TEST_F(IotcSession, ConnectGivesUpAtItsBound) {
    iotc::Tuning t = iotc::tuning();
    t.connectMs = 300;
    // The shortened bound lasts only for this test, since TearDown calls iotc::resetTuning.
    iotc::setTuning(t);
    FakeCamera::Options o;
    o.answerGreeting = false;
    FakeCamera camera(o);
    ASSERT_EQ(IOTC_Set_Directory("127.0.0.1", camera.port()), 0);
    const int sid = IOTC_Get_SessionID();
    sessions_.push_back(sid);
    // The camera never answers the greeting, so only connectMs (300) can end the connect, and it
    // reports ULO_IOTC_ERR_TIMEOUT.
    EXPECT_EQ(IOTC_Connect_ByUID_Parallel(o.uid.c_str(), sid), ULO_IOTC_ERR_TIMEOUT);
}

TEST_F(IotcSession, SeveralSessionsOnSeveralThreads) {
    FakeCamera camera;
    ASSERT_EQ(IOTC_Set_Directory("127.0.0.1", camera.port()), 0);
    constexpr int kThreads = 4;
    constexpr int kFrames = 20;
    // Worker threads count problems in an atomic rather than asserting; the main thread checks the
    // total once all threads have joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int id = 0; id < kThreads; ++id) {
        // id is captured by value so each thread keeps its own number after the loop moves on; the
        // rest, camera and failures among them, is shared by reference.
        clients.emplace_back([&, id] {
            const int sid = IOTC_Get_SessionID();
            if (sid < 0 || IOTC_Connect_ByUID_Parallel(camera.options().uid.c_str(), sid) != sid) {
                ++failures;
                return;
            }
            const int av = avClientStart2(sid, "admin", "secret", 10, nullptr, 0, nullptr);
            const std::string hello = "client " + std::to_string(id);
            // The greeting goes out as an io-control message; the camera side below echoes its
            // text back as every video frame.
            if (av < 0 || avSendIOCtrl(av, 0x1FF, hello.data(), static_cast<int>(hello.size())) != 0) {
                ++failures;
                IOTC_Session_Close(sid);
                return;
            }
            // Every frame of this session carries our id.
            std::vector<char> buf(4096);
            for (int n = 0; n < kFrames; ++n) {
                // If waitUntil times out, rc stays ULO_AV_ERR_NO_DATA, which differs from the
                // greeting's size and so counts as a failure.
                int rc = ULO_AV_ERR_NO_DATA;
                waitUntil([&] {
                    int a = 0, e = 0, is = 0;
                    unsigned idx = 0;
                    rc = avRecvFrameData2(av, buf.data(), 4096, &a, &e, nullptr, 0, &is, &idx);
                    return rc != ULO_AV_ERR_NO_DATA;
                });
                // A frame must be exactly this thread's greeting. Any frame meant for another
                // session, for example "client 2" arriving at client 0, is counted.
                if (rc != static_cast<int>(hello.size()) || std::string(buf.data(), hello.size()) != hello) ++failures;
            }
            avClientStop(av);
            IOTC_Session_Close(sid);
        });
    }
    // The camera answers each session with frames that echo its greeting.
    std::vector<std::thread> servers;
    for (int n = 1; n <= kThreads; ++n) {
        // Sessions reaching the camera are numbered from 1, so the loop waits for the first
        // through the fourth in turn.
        auto peer = camera.waitSession(n, 20000);
        if (!peer) {
            ADD_FAILURE() << "session " << n << " never reached the camera";
            break;
        }
        servers.emplace_back([peer] {
            Message m;
            if (!peer->waitFor(iotc::wire::kIoCtrl, m, 20000)) return;
            // The first 4 bytes of the io-control payload are skipped so that only the client's
            // own text is sent back.
            const std::vector<std::uint8_t> text(m.payload.begin() + 4, m.payload.end());
            // The camera sends as many frames as each client reads, so every client loop can
            // finish.
            for (int f = 0; f < kFrames; ++f) peer->sendFrame(iotc::wire::kVideo, text);
        });
    }
    // Clients are joined before servers; a server whose client failed early ends once its
    // 20-second wait for io-control runs out.
    for (auto& t : clients) t.join();
    for (auto& t : servers) t.join();
    EXPECT_EQ(failures.load(), 0);
}
