// libnesk against the simulated NESK cameras in-process, resolved through
// the shared directory; the test plays the application's part (callbacks,
// the cloud's connect ticket).
#include "black_hole_listener.h"
#include "directory_server.h"
#include "nesk_api.h"
#include "nesk_fleet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
// Functions of libnesk as the tests use them: 92 registers the callbacks, 80 starts a session and
// returns its id, 79 ends one, 81 and 84 send on a session, 75 returns an RPC answer, 90 sets the
// directory and 91 sets the timeouts.
void nesk_entry_92(NeskRpcRequestCallback, NeskConnectedCallback, NeskDisconnectedCallback, NeskMediaFrameCallback,
                   NeskReservedCallback, NeskErrorCallback, NeskCommandCallback, NeskStatisticCallback,
                   NeskRdtDataCallback);
uint32_t nesk_entry_80(const NeskDeviceInfo*, int32_t);
void nesk_entry_79(uint32_t);
int32_t nesk_entry_81(uint32_t, int32_t, const void*, uint32_t);
int32_t nesk_entry_84(uint32_t, const void*, uint32_t);
void nesk_entry_75(int32_t, const char*, uint32_t);
int32_t nesk_entry_90(const char*);
void nesk_entry_91(const NeskTimeouts*);
}

namespace {

// The same id is written out again in connect() and given to the simulated camera in
// SetUpTestSuite.
const char* const kDid = "2000000001";
const char* const kP2pId = "nesk-test-0001";
const char* const kBlackHoleId = "nesk-black-hole";  // resolves to an address that drops connects

// What the library reported, per session.
struct Report {
    bool connected = false;
    std::vector<int> errors;
    int disconnects = 0;
    int videoFrames = 0;
    int keyFrames = 0;
    int audioFrames = 0;
    std::vector<uint32_t> videoCodecs;
    std::vector<int> commands;
    std::vector<uint8_t> rdt;
};

// How the application answers the connect ticket request.
enum class Cloud { Sign, Refuse, WrongSignature, UnknownId, BlackHole, Hold };

// Shared by every callback and test. Each change is made under m and followed by notify_all on cv,
// so any waitFor predicate sees it.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::map<uint32_t, Report> sessions;
    Cloud cloud = Cloud::Sign;
    const NeskFleet* fleet = nullptr;
    std::vector<std::thread> answers;
    // rpcAsked only grows and lets a test see that a new ticket request arrived. rpcActive is how
    // many onRpc calls are still running.
    int rpcAsked = 0;
    int rpcActive = 0;
    bool released = false;  // Cloud::Hold: the application's call returns

    bool waitFor(const std::function<bool()>& done, int ms = 20000) {
        std::unique_lock<std::mutex> lock(m);
        // The predicate runs with m held, so it can read sessions directly. Its sessions[s]
        // inserts an empty Report for an id not seen yet.
        return cv.wait_for(lock, std::chrono::milliseconds(ms), done);
    }
};
Recorder rec;

// For conditions that no callback announces (the simulator's own state).
bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Polls every 10 ms. Unlike rec.waitFor, this needs no notification, which suits the
        // simulator's state.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void answerRpc(int32_t id, const char* method, const char* params) {
    EXPECT_STREQ(method, "nesk/connect_ticket");
    const QJsonObject p = QJsonDocument::fromJson(QByteArray(params)).object();
    std::string answer;
    Cloud how;
    {
        std::lock_guard<std::mutex> lock(rec.m);
        // The answer mode is read once up front, so a test that changes rec.cloud later does not
        // affect a request already being answered.
        how = rec.cloud;
    }
    {
        std::unique_lock<std::mutex> lock(rec.m);
        ++rec.rpcAsked;
        rec.cv.notify_all();
        // An application whose cloud call hangs keeps the calling thread.
        if (how == Cloud::Hold) rec.cv.wait(lock, [] { return rec.released; });
    }
    const QString did = p.value(QLatin1String("did")).toString();
    const QString nonce = p.value(QLatin1String("nonce")).toString();
    // Cloud::Refuse leaves answer empty, and the answer then goes back as a null pointer with
    // length 0.
    if (how != Cloud::Refuse) {
        const QString signedText =
            NeskFleet::ticketText(did, how == Cloud::WrongSignature ? nonce + QStringLiteral("x") : nonce);
        // UnknownId names a p2p id the directory cannot resolve; BlackHole names the one it
        // resolves to the listener that drops connects.
        const QJsonObject o{{QStringLiteral("p2p_id"), how == Cloud::UnknownId   ? QStringLiteral("nesk-nobody")
                                                       : how == Cloud::BlackHole ? QLatin1String(kBlackHoleId)
                                                                                 : QLatin1String(kP2pId)},
                            {QStringLiteral("ticket"), rec.fleet->keys().signForAppData(signedText)}};
        answer = QJsonDocument(o).toJson().toStdString();
    }
    // Handed back from another thread, as the application does.
    std::lock_guard<std::mutex> lock(rec.m);
    // The answer is copied into the thread because this function returns first. The threads are
    // joined only at the end of the suite.
    rec.answers.emplace_back(
        [id, answer] { nesk_entry_75(id, answer.empty() ? nullptr : answer.data(), uint32_t(answer.size())); });
}

// The library asks on a thread of its own, which may still run after the
// session is gone: counted, so that the suite ends only after the last one.
void onRpc(int32_t id, const char* method, const char* params) {
    {
        std::lock_guard<std::mutex> lock(rec.m);
        // Counted before the answer is built, so TearDownTestSuite can wait for this call to
        // finish before it deletes the fleet that answerRpc reads.
        ++rec.rpcActive;
    }
    answerRpc(id, method, params);
    std::lock_guard<std::mutex> lock(rec.m);
    --rec.rpcActive;
    rec.cv.notify_all();
}

void onConnected(uint32_t s, void** ctx) {
    *ctx = &rec;
    std::lock_guard<std::mutex> lock(rec.m);
    rec.sessions[s].connected = true;
    rec.cv.notify_all();
}
void onDisconnected(uint32_t s, int32_t, void*) {
    std::lock_guard<std::mutex> lock(rec.m);
    ++rec.sessions[s].disconnects;
    rec.cv.notify_all();
}
void onFrame(uint32_t s, const NeskFrameHeader* h, const uint8_t* data, void*) {
    ASSERT_NE(data, nullptr);
    std::lock_guard<std::mutex> lock(rec.m);
    Report& r = rec.sessions[s];
    // Codec values from 1024 up are counted as audio and the rest as video; the low three bits of
    // flags equal to 1 mark a key frame.
    if (h->codec >= 1024) {
        ++r.audioFrames;
    } else {
        ++r.videoFrames;
        if ((h->flags & 7) == 1) ++r.keyFrames;
        // Only changes of codec are recorded, so a stream that keeps one codec leaves a single
        // entry.
        if (r.videoCodecs.empty() || r.videoCodecs.back() != h->codec) r.videoCodecs.push_back(h->codec);
        if (r.videoFrames == 1) {
            EXPECT_EQ(h->flags & 7, 1u) << "a stream starts at a key frame";
        }
    }
    rec.cv.notify_all();
}
// Passed for both the reserved and the statistic slot: neither needs recording.
void onNothing(uint32_t, void*) {}
void onError(uint32_t s, int32_t code, void*) {
    std::lock_guard<std::mutex> lock(rec.m);
    rec.sessions[s].errors.push_back(code);
    rec.cv.notify_all();
}
void onCommand(uint32_t s, int32_t command, int32_t, const uint8_t*, uint32_t, void*) {
    std::lock_guard<std::mutex> lock(rec.m);
    rec.sessions[s].commands.push_back(command);
    rec.cv.notify_all();
}
void onStatistic(uint32_t, int32_t, void*) {}
void onRdt(uint32_t s, const uint8_t* data, uint32_t length, void*) {
    std::lock_guard<std::mutex> lock(rec.m);
    auto& r = rec.sessions[s].rdt;
    // Data from several calls is joined in order, so a test can compare the whole reply once its
    // full length has arrived.
    r.insert(r.end(), data, data + length);
    rec.cv.notify_all();
}

class NeskLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The fixture's objects live on the heap for the whole suite and are reached through
        // static pointers; the directory lambda reads fleet_ and blackHole_ on every lookup.
        state_ = new QTemporaryDir;
        fleet_ = new NeskFleet;
        SimCameraSpec cameraSpec;
        cameraSpec.deviceId = QLatin1String(kDid);
        cameraSpec.p2pId = QLatin1String(kP2pId);
        cameraSpec.model = QStringLiteral("corvani.camera.ipc019");
        cameraSpec.videoCodec = SimVideoCodec::H265;
        cameraSpec.encrypted = false;
        ASSERT_TRUE(fleet_->start(QStringLiteral("127.0.0.1"), state_->path(), {cameraSpec}))
            << qPrintable(fleet_->lastError());
        blackHole_ = new simnesk::BlackHoleListener;
        ASSERT_TRUE(blackHole_->open("127.0.0.1"));
        directory_ = new simcam::DirectoryServer([](const std::string& uid) {
            simcam::DirectoryServer::Answer a;
            // The black-hole id is answered here; every other id is passed to the fleet, whose
            // result, host and port go back unchanged.
            if (uid == kBlackHoleId) {
                a.host = "127.0.0.1";
                a.port = blackHole_->port();
                return a;
            }
            NeskFleet::Resolved r;
            fleet_->resolve(uid, &r);
            a.result = r.result;
            a.host = r.host;
            a.port = r.port;
            return a;
        });
        ASSERT_TRUE(directory_->start("127.0.0.1", 0));
        rec.fleet = fleet_;
        // Callbacks are registered before the directory is set, so they are in place before any
        // session starts.
        nesk_entry_92(&onRpc, &onConnected, &onDisconnected, &onFrame, &onNothing, &onError, &onCommand, &onStatistic,
                      &onRdt);
        useDirectory(directory_->port());
    }
    static void TearDownTestSuite() {
        {
            std::lock_guard<std::mutex> lock(rec.m);
            // Frees any call still held by Cloud::Hold; otherwise the wait for rpcActive below
            // could not end.
            rec.released = true;
            rec.cv.notify_all();
        }
        EXPECT_TRUE(rec.waitFor([] { return rec.rpcActive == 0; }));
        delete directory_;
        delete blackHole_;
        delete fleet_;
        delete state_;
        // Answer threads are joined last, after the fleet and directory are gone, since a thread
        // may still be in nesk_entry_75.
        for (auto& t : rec.answers) t.join();
    }
    // Restores the camera, directory, timeouts and answer mode. Setting released also frees a held
    // call. Tests with several cases call it between cases to reset state.
    void TearDown() override {
        fleet_->clearFaults(QLatin1String(kDid));
        fleet_->setAsleep(QLatin1String(kDid), false);
        useDirectory(directory_->port());
        setTimeouts(3000, 10000);
        std::lock_guard<std::mutex> lock(rec.m);
        rec.cloud = Cloud::Sign;
        rec.released = true;
        rec.cv.notify_all();
    }

    static void useDirectory(uint16_t port) {
        const std::string where = "127.0.0.1:" + std::to_string(port);
        ASSERT_EQ(nesk_entry_90(where.c_str()), NESK_OK);
    }
    // The two values go to the library in this order: socket connect bound, then silence bound,
    // both in milliseconds.
    static void setTimeouts(int socketConnectMs, int silenceMs) {
        const NeskTimeouts t{socketConnectMs, silenceMs};
        nesk_entry_91(&t);
    }
    static void setCloud(Cloud how) {
        std::lock_guard<std::mutex> lock(rec.m);
        rec.cloud = how;
        rec.released = false;
    }

    static uint32_t connect() {
        static char did[] = "2000000001", model[] = "corvani.camera.ipc019", kind[] = "pc";
        // The lengths 10 and 2 match the did and kind strings; the model's length is counted.
        NeskDeviceInfo info{did, 10, model, uint32_t(std::strlen(model)), kind, 2};
        return nesk_entry_80(&info, 0);
    }
    static Report report(uint32_t s) {
        std::lock_guard<std::mutex> lock(rec.m);
        // Returns a copy taken under the lock, so it stays fixed while callbacks go on changing
        // rec.
        return rec.sessions[s];
    }

    static inline QTemporaryDir* state_ = nullptr;
    static inline NeskFleet* fleet_ = nullptr;
    static inline simcam::DirectoryServer* directory_ = nullptr;
    static inline simnesk::BlackHoleListener* blackHole_ = nullptr;
};

TEST_F(NeskLibraryTest, ConnectsStreamsAndAnswersTheDataChannel) {
    const uint32_t s = connect();
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(rec.waitFor([&] { return rec.sessions[s].connected; }));
    // The camera's own count is read on its side of the socket: wait for it.
    EXPECT_TRUE(waitUntil([] { return fleet_->sessionCount(QLatin1String(kDid)) == 1; }));
    ASSERT_EQ(nesk_entry_81(s, 258, nullptr, 0), NESK_OK);
    ASSERT_EQ(nesk_entry_81(s, 260, nullptr, 0), NESK_OK);
    // Waits for at least two key frames and ten audio frames, so the stream has run a while before
    // the codec list is read.
    ASSERT_TRUE(rec.waitFor([&] {
        const Report& r = rec.sessions[s];
        return r.keyFrames >= 2 && r.audioFrames >= 10;
    }));
    // A single entry means no video frame arrived with a different codec.
    EXPECT_EQ(report(s).videoCodecs, std::vector<uint32_t>{5});

    const uint32_t ask = 6;
    ASSERT_EQ(nesk_entry_84(s, &ask, sizeof ask), NESK_OK);
    const QVector<SimRecording> card = fleet_->recordings(QLatin1String(kDid));
    ASSERT_FALSE(card.isEmpty());
    // The reply holds 8 bytes per recording. With 3 recordings the wait ends at 24 bytes, and
    // recording 1 starts at offset 8.
    ASSERT_TRUE(rec.waitFor([&] { return rec.sessions[s].rdt.size() == size_t(card.size()) * 8; }));
    const std::vector<uint8_t> rdt = report(s).rdt;
    for (int i = 0; i < card.size(); ++i) {
        uint32_t start = 0;
        // Bytes 0 to 3 of each record are the start, copied in host byte order; byte 4 is compared
        // with the length.
        std::memcpy(&start, rdt.data() + i * 8, 4);
        EXPECT_EQ(start, card[i].start) << i;
        EXPECT_EQ(rdt[size_t(i) * 8 + 4], card[i].length) << i;
    }

    const std::string motor = R"({"operation":1})";
    ASSERT_EQ(nesk_entry_81(s, 274, motor.data(), uint32_t(motor.size())), NESK_OK);
    ASSERT_TRUE(rec.waitFor([&] {
        const auto& c = rec.sessions[s].commands;
        return std::find(c.begin(), c.end(), 274) != c.end();
    }));
    int pan = 0, tilt = 0;
    ASSERT_TRUE(fleet_->motorPosition(QLatin1String(kDid), &pan, &tilt));
    EXPECT_EQ(std::abs(pan - 50), 5);  // one step from the middle
    EXPECT_EQ(tilt, 50);

    // After a disconnect nothing more arrives and the session is unknown.
    nesk_entry_79(s);
    const Report after = report(s);
    // A snapshot and a 300 ms pause show that no frame arrives after the application's own
    // disconnect, and that onDisconnected is not called for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(report(s).videoFrames, after.videoFrames);
    EXPECT_EQ(report(s).disconnects, 0);
    EXPECT_EQ(nesk_entry_81(s, 258, nullptr, 0), NESK_ERR_BAD_SESSION);
}

TEST_F(NeskLibraryTest, RefusedConnectsReportTheirErrorCode) {
    struct Case {
        const char* what;
        Cloud cloud;
        std::function<void()> fault;
        int code;
    };
    const Case cases[] = {
        {"cloud refuses the ticket", Cloud::Refuse, [] {}, NESK_ERR_RPC_REFUSED},
        {"ticket not signed for this nonce", Cloud::WrongSignature, [] {}, NESK_ERR_REFUSED},
        {"directory does not know the id", Cloud::UnknownId, [] {}, NESK_ERR_UNKNOWN_DEVICE},
        {"camera asleep", Cloud::Sign, [] { fleet_->setAsleep(QLatin1String(kDid), true); }, NESK_ERR_UNREACHABLE},
        {"camera reports unreachable", Cloud::Sign, [] { fleet_->setConnectError(QLatin1String(kDid), true); },
         NESK_ERR_UNREACHABLE},
        {"camera refuses", Cloud::Sign, [] { fleet_->setRefuseConnect(QLatin1String(kDid), true); }, NESK_ERR_REFUSED},
    };
    // Each case sets its cloud mode and camera fault, expects exactly one error and no connect,
    // then ends the session and resets state through TearDown.
    for (const Case& k : cases) {
        {
            std::lock_guard<std::mutex> lock(rec.m);
            rec.cloud = k.cloud;
        }
        k.fault();
        const uint32_t s = connect();
        ASSERT_TRUE(rec.waitFor([&] { return !rec.sessions[s].errors.empty(); })) << k.what;
        EXPECT_EQ(report(s).errors, std::vector<int>{k.code}) << k.what;
        EXPECT_FALSE(report(s).connected) << k.what;
        // After a failed connect the id is still known, so sending reports not connected rather
        // than a bad session; only nesk_entry_79 ends it.
        EXPECT_EQ(nesk_entry_81(s, 258, nullptr, 0), NESK_ERR_NOT_CONNECTED) << k.what;
        nesk_entry_79(s);
        TearDown();
    }
}

TEST_F(NeskLibraryTest, ACameraThatGoesAwayIsReportedOnce) {
    const uint32_t s = connect();
    ASSERT_TRUE(rec.waitFor([&] { return rec.sessions[s].connected; }));
    ASSERT_EQ(nesk_entry_81(s, 258, nullptr, 0), NESK_OK);
    ASSERT_TRUE(rec.waitFor([&] { return rec.sessions[s].videoFrames > 0; }));
    // Closing from the camera's side must give exactly one disconnect and one ULO error, not
    // repeated reports.
    fleet_->closeSessions(QLatin1String(kDid));
    ASSERT_TRUE(rec.waitFor([&] { return rec.sessions[s].disconnects == 1; }));
    EXPECT_EQ(report(s).errors, std::vector<int>{NESK_ERR_UNREACHABLE});
    EXPECT_EQ(nesk_entry_81(s, 258, nullptr, 0), NESK_ERR_NOT_CONNECTED);
    nesk_entry_79(s);
}

// Steps of a connect that can take long; each must end on a disconnect
// at once, and at its bound without one.
struct PendingStep {
    const char* what;
    std::function<void()> arrange;
    int errorAtBound;  // 0: the step has no bound of the library's own
};

// useDirectory is a protected member of the fixture, so tests pass it in. The directory step
// points the directory itself at the black hole, whose drops give NESK_ERR_NETWORK.
std::vector<PendingStep> pendingSteps(const std::function<void(uint16_t)>& useDirectory, uint16_t blackHolePort) {
    auto cloud = [](Cloud how) {
        std::lock_guard<std::mutex> lock(rec.m);
        rec.cloud = how;
        rec.released = false;
    };
    return {
        {"the directory drops connects", [=] { useDirectory(blackHolePort); }, NESK_ERR_NETWORK},
        {"the camera's address drops connects", [=] { cloud(Cloud::BlackHole); }, NESK_ERR_UNREACHABLE},
        {"the application's cloud call hangs", [=] { cloud(Cloud::Hold); }, 0},
    };
}

TEST_F(NeskLibraryTest, ADisconnectEndsAPendingConnectAtOnce) {
    // Both bounds are set so that only the disconnect ends the pending step; TearDown restores
    // other values, so this is set again after each step.
    setTimeouts(120000, 0);  // only the disconnect can end these
    for (const PendingStep& step : pendingSteps(&useDirectory, blackHole_->port())) {
        int asked = 0;
        {
            std::lock_guard<std::mutex> lock(rec.m);
            asked = rec.rpcAsked;
        }
        step.arrange();
        const uint32_t s = connect();
        // Waiting for a new ticket request shows every step, the directory one included, is
        // reached after the library asks the application.
        ASSERT_TRUE(rec.waitFor([&] { return rec.rpcAsked > asked; })) << step.what;
        // Let the session reach the step that blocks.
        EXPECT_FALSE(rec.waitFor([&] { return !rec.sessions[s].errors.empty(); }, 300)) << step.what;
        // Frees a hanging application call in the end, should the disconnect wait for it.
        std::thread rescue([] {
            std::unique_lock<std::mutex> lock(rec.m);
            rec.cv.wait_for(lock, std::chrono::seconds(5), [] { return rec.released; });
            rec.released = true;
            rec.cv.notify_all();
        });
        const auto begin = std::chrono::steady_clock::now();
        nesk_entry_79(s);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        TearDown();
        rescue.join();
        // The disconnect must return within 1.5 s although each pending step has no bound of its
        // own.
        EXPECT_LT(took, 1500) << step.what;
        // A session ended by the application gets no error report, even though its connect never
        // finished.
        EXPECT_TRUE(report(s).errors.empty()) << step.what;
        EXPECT_FALSE(report(s).connected) << step.what;
        setTimeouts(120000, 0);
    }
}

TEST_F(NeskLibraryTest, ConnectsThatGetNoAnswerFailAtTheirBound) {
    setTimeouts(400, 0);
    for (const PendingStep& step : pendingSteps(&useDirectory, blackHole_->port())) {
        // Steps with no bound of the library's own, the held cloud call, are skipped, as nothing
        // but a disconnect ends them.
        if (step.errorAtBound == 0) continue;
        step.arrange();
        const auto begin = std::chrono::steady_clock::now();
        const uint32_t s = connect();
        ASSERT_TRUE(rec.waitFor([&] { return !rec.sessions[s].errors.empty(); }, 10000)) << step.what;
        // With a 400 ms socket bound, the failure must be reported well within 5 s.
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count(),
            5000)
            << step.what;
        EXPECT_EQ(report(s).errors, std::vector<int>{step.errorAtBound}) << step.what;
        nesk_entry_79(s);
        TearDown();
        setTimeouts(400, 0);
    }
}

TEST_F(NeskLibraryTest, ACameraThatFallsSilentIsTakenAsGone) {
    // Keep-alives alone keep a session (the camera sends one a second).
    setTimeouts(0, 1500);
    const uint32_t s = connect();
    ASSERT_TRUE(rec.waitFor([&] { return rec.sessions[s].connected; }));
    ASSERT_EQ(nesk_entry_81(s, 258, nullptr, 0), NESK_OK);
    ASSERT_TRUE(rec.waitFor([&] { return rec.sessions[s].videoFrames > 0; }));
    fleet_->setStopFrames(QLatin1String(kDid), true);
    // Frames stop but keep-alives go on, so no error may come within 3.5 s, more than twice the
    // bound.
    EXPECT_FALSE(rec.waitFor([&] { return !rec.sessions[s].errors.empty(); }, 3500));

    // Nothing at all: gone after the silence bound, reported once.
    fleet_->setSilent(QLatin1String(kDid), true);
    // Once the camera sends nothing at all, the session must end with exactly one disconnect and
    // the single error checked below.
    ASSERT_TRUE(rec.waitFor([&] { return rec.sessions[s].disconnects == 1; }, 10000));
    EXPECT_EQ(report(s).errors, std::vector<int>{NESK_ERR_UNREACHABLE});
    EXPECT_EQ(nesk_entry_81(s, 258, nullptr, 0), NESK_ERR_NOT_CONNECTED);
    nesk_entry_79(s);
}

}  // namespace
