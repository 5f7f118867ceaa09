/*
 * Initialises the library once per process and gives IotcTest its helpers. SetUp initialises the
 * library and resets tuning. connectTo points the directory at a fake camera and records each
 * session id it reserves in sessions_. startAv builds on connectTo, and TearDown closes every
 * recorded id and resets tuning again, so tests that change tuning or leave sessions open do not
 * affect the next test. waitUntil is the polling loop that nextVideo and the tests use for data
 * that arrives on other threads.
 */
#include "iotc_test_env.h"

#include <mutex>

// call_once keeps the order, with the AV buffer size set before IOTC_Initialize2. It also runs
// initialisation once however many tests call SetUp. An ASSERT failing inside the lambda only
// returns from the lambda.
void ensureIotcLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        avClientSetMaxBufSize(5000);
        ASSERT_EQ(IOTC_Initialize2(0), 0);
        ASSERT_GT(avInitialize(128), 0);
        ASSERT_GT(RDT_Initialize(), 0);
    });
}

bool waitUntil(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        // The condition is checked once more per pass before the deadline test, so a condition
        // that already holds returns true even with timeoutMs of 0.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void IotcTest::SetUp() {
    ensureIotcLibrary();
    iotc::resetTuning();
}

void IotcTest::TearDown() {
    for (int sid : sessions_) IOTC_Session_Close(sid);
    iotc::resetTuning();
}

// The id goes into sessions_ before the connect is tried, so TearDown closes it even when the
// connect fails.
int IotcTest::connectTo(FakeCamera& camera) {
    EXPECT_EQ(IOTC_Set_Directory("127.0.0.1", camera.port()), 0);
    const int sid = IOTC_Get_SessionID();
    EXPECT_GE(sid, 0);
    if (sid < 0) return sid;
    sessions_.push_back(sid);
    const int rc = IOTC_Connect_ByUID_Parallel(camera.options().uid.c_str(), sid);
    EXPECT_EQ(rc, sid);
    // A successful connect returns the session id itself; any negative code is passed back
    // unchanged so callers can test for less than zero.
    return rc < 0 ? rc : sid;
}

int IotcTest::startAv(FakeCamera& camera, const char* password) {
    const int sid = connectTo(camera);
    if (sid < 0) return sid;
    unsigned servType = 0;
    int resend = 0;
    const int av = avClientStart2(sid, "admin", password, 10, &servType, 0, &resend);
    if (av >= 0) {
        // resend is only checked on success; on failure the AV result, a negative code, is what
        // the caller sees.
        EXPECT_EQ(resend, 1);
    }
    return av;
}

int IotcTest::nextVideo(int av, std::vector<char>& buf, char* info, int timeoutMs) {
    int rc = ULO_AV_ERR_NO_DATA;
    // When the caller gives no info buffer, the frame info goes into this 28-byte scratch array,
    // matching the size passed below.
    char scratch[28];
    waitUntil(
        [&] {
            int actual = 0, expected = 0, infoSize = 0;
            unsigned index = 0;
            rc = avRecvFrameData2(av, buf.data(), static_cast<int>(buf.size()), &actual, &expected,
                                  info ? info : scratch, 28, &infoSize, &index);
            // On timeout rc is still ULO_AV_ERR_NO_DATA, so the caller sees that code rather than
            // a frame size.
            return rc != ULO_AV_ERR_NO_DATA;
        },
        timeoutMs);
    return rc;
}
