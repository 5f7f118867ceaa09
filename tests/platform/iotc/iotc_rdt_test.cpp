// RDT channels: opening on a free channel, writes in chunks, reads that
// return what is there, and the codes of time-outs, closes and destroys.

#include <atomic>
#include <cstring>
#include <future>
#include <numeric>

#include "iotc_test_env.h"

using iotc::wire::Bytes;
using iotc::wire::Message;
using iotc::wire::PayloadWriter;

// Gives each test a session with an AV client and one RDT channel. TearDown destroys the channel
// only if the test left it open, then runs the base fixture's cleanup.
class IotcRdt : public IotcTest {
protected:
    // A session with an AV client on channel 0 and an RDT channel on the next free one.
    void open(FakeCamera& camera) {
        ASSERT_GE(startAv(camera), 0);
        sid_ = sessions_.back();
        // Channel 0 belongs to the AV client, so the first free channel is expected to be 1.
        channel_ = IOTC_Session_Get_Free_Channel(sid_);
        ASSERT_EQ(channel_, 1);
        rdt_ = RDT_Create(sid_, 5000, static_cast<unsigned char>(channel_));
        ASSERT_GE(rdt_, 0);
        peer_ = camera.waitSession(1, 5000);
        ASSERT_TRUE(peer_);
    }
    void TearDown() override {
        if (rdt_ >= 0) RDT_Destroy(rdt_);
        IotcTest::TearDown();
    }
    bool sendData(const std::string& s) {
        // Sent on the channel the client created, so the bytes land in that RDT's buffer.
        return peer_->send(iotc::wire::kRdtData, static_cast<std::uint8_t>(channel_), Bytes(s.begin(), s.end()));
    }

    int sid_ = -1;
    int channel_ = -1;
    int rdt_ = -1;
    std::shared_ptr<FakeCamera::Peer> peer_;
};

TEST_F(IotcRdt, ReadsReturnWhatIsThere) {
    FakeCamera camera;
    open(camera);
    ASSERT_TRUE(sendData("abcdefghijkl"));
    char buf[64] = {};
    // A read returns at most what was asked, and less when that is all there is: of 12 bytes, 8
    // are read, then the remaining 4, and a third read times out after 100 ms.
    EXPECT_EQ(RDT_Read(rdt_, buf, 8, 5000), 8);
    EXPECT_EQ(std::string(buf, 8), "abcdefgh");
    EXPECT_EQ(RDT_Read(rdt_, buf, 8, 5000), 4);  // fewer than asked
    EXPECT_EQ(std::string(buf, 4), "ijkl");
    EXPECT_EQ(RDT_Read(rdt_, buf, 8, 100), ULO_RDT_ERR_TIMEOUT);

    // Pieces arriving apart are all read, in order.
    std::string got;
    // Reads until 9 bytes have gathered and returns 0 then; a negative code from a read is
    // returned as is.
    auto reader = std::async(std::launch::async, [&] {
        while (got.size() < 9) {
            const int n = RDT_Read(rdt_, buf, sizeof buf, 10000);
            if (n <= 0) return n;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return 0;
    });
    for (const char* piece : {"123", "45", "6789"}) {
        ASSERT_TRUE(sendData(piece));
        // The 20 ms gaps make the pieces arrive as separate messages.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(reader.get(), 0);
    EXPECT_EQ(got, "123456789");
}

TEST_F(IotcRdt, WritesArriveWholeInChunks) {
    FakeCamera camera;
    open(camera);
    std::vector<char> data(200 * 1024);
    std::iota(data.begin(), data.end(), 0);
    // The whole 200 KiB write is accepted at once. The camera sees it split into channel messages
    // of at most kMaxRdtChunk bytes, which join back into the exact bytes.
    EXPECT_EQ(RDT_Write(rdt_, data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    Bytes received;
    Message m;
    // The loop ends once every byte has arrived, or when 10 s pass without a message.
    while (received.size() < data.size() && peer_->waitFor(iotc::wire::kRdtData, m, 10000)) {
        EXPECT_EQ(m.channel, channel_);
        EXPECT_LE(m.payload.size(), iotc::wire::kMaxRdtChunk);
        received.insert(received.end(), m.payload.begin(), m.payload.end());
    }
    ASSERT_EQ(received.size(), data.size());
    EXPECT_EQ(std::memcmp(received.data(), data.data(), data.size()), 0);
    // A zero-length write is refused.
    EXPECT_EQ(RDT_Write(rdt_, data.data(), 0), ULO_RDT_ERR_INVALID_ARG);
}

TEST_F(IotcRdt, ChannelsAreLentAndGivenBack) {
    FakeCamera camera;
    open(camera);
    // While channel 1 is held, the next free channel is 2; creating on any held channel, 0 or 1,
    // fails.
    EXPECT_EQ(IOTC_Session_Get_Free_Channel(sid_), 2);
    EXPECT_EQ(RDT_Create(sid_, 1000, 0), ULO_RDT_ERR_CHANNEL_IN_USE);  // the AV client's
    EXPECT_EQ(RDT_Create(sid_, 1000, static_cast<unsigned char>(channel_)), ULO_RDT_ERR_CHANNEL_IN_USE);
    EXPECT_EQ(RDT_Destroy(rdt_), 0);
    // Destroy succeeds only once; after it the id is invalid for every call.
    EXPECT_EQ(RDT_Destroy(rdt_), ULO_RDT_ERR_INVALID_ID);
    char buf[8];
    EXPECT_EQ(RDT_Read(rdt_, buf, 8, 10), ULO_RDT_ERR_INVALID_ID);
    EXPECT_EQ(RDT_Write(rdt_, buf, 8), ULO_RDT_ERR_INVALID_ID);
    // Cleared so that TearDown does not destroy the channel again.
    rdt_ = -1;
    Message m;
    // The destroy sends kRdtClose to the camera and frees channel 1 again.
    EXPECT_TRUE(peer_->waitFor(iotc::wire::kRdtClose, m, 5000));
    EXPECT_EQ(IOTC_Session_Get_Free_Channel(sid_), 1);
}

TEST_F(IotcRdt, CreateWaitsForTheCamerasSide) {
    FakeCamera::Options o;
    o.answerRdtOpen = false;
    FakeCamera camera(o);
    ASSERT_GE(startAv(camera), 0);
    const int sid = sessions_.back();
    // With answerRdtOpen off the camera never replies, so Create gives up after its 200 ms.
    EXPECT_EQ(RDT_Create(sid, 200, 1), ULO_RDT_ERR_TIMEOUT);
    // A refusal from the camera is passed on.
    auto peer = camera.waitSession(1, 5000);
    auto create = std::async(std::launch::async, [sid] { return RDT_Create(sid, 10000, 2); });
    Message m;
    ASSERT_TRUE(peer->waitFor(iotc::wire::kRdtOpen, m, 5000));
    while (m.channel != 2) ASSERT_TRUE(peer->waitFor(iotc::wire::kRdtOpen, m, 5000));
    peer->send(iotc::wire::kRdtOpenReply, 2, PayloadWriter().i32(ULO_RDT_ERR_CHANNEL_IN_USE).take());
    EXPECT_EQ(create.get(), ULO_RDT_ERR_CHANNEL_IN_USE);
}

TEST_F(IotcRdt, EndsOfTheChannel) {
    enum class End { kChannelClosed, kSessionClosedByCamera, kCameraSilent, kClosedLocally, kDestroyed };
    struct Case {
        const char* name;
        End end;
        int expected;
    };
    // Each way of ending the channel must first let the 3 buffered bytes be read, then end the
    // blocked read with its own code. The reader returns -1 if the end came before all 3 bytes
    // were read.
    const Case cases[] = {
        {"camera closes the channel", End::kChannelClosed, ULO_RDT_ERR_CLOSED_BY_REMOTE},
        {"camera closes the session", End::kSessionClosedByCamera, ULO_RDT_ERR_CLOSED_BY_REMOTE},
        {"camera falls silent", End::kCameraSilent, ULO_RDT_ERR_REMOTE_TIMEOUT},
        {"session closed here", End::kClosedLocally, ULO_IOTC_ERR_INVALID_SID},
        {"channel destroyed here", End::kDestroyed, ULO_RDT_ERR_INVALID_ID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iotc::Tuning t = iotc::tuning();
        // A 100 ms keep-alive and a 1 s silence bound make the silent-camera case end quickly;
        // resetTuning restores the defaults after each case.
        t.keepAliveMs = 100;
        t.silenceMs = 1000;
        iotc::setTuning(t);
        FakeCamera camera;
        open(camera);
        // Bytes already there are read first; then a blocked read ends with the code.
        ASSERT_TRUE(sendData("xyz"));
        const int rdt = rdt_;
        std::atomic<int> total{0};
        auto reader = std::async(std::launch::async, [rdt, &total] {
            char buf[16];
            for (;;) {
                const int n = RDT_Read(rdt, buf, sizeof buf, 30000);
                if (n <= 0) return total == 3 ? n : -1;
                total += n;
            }
        });
        // Waiting until the 3 bytes are taken makes the read that ends a blocked one.
        ASSERT_TRUE(waitUntil([&] { return total.load() == 3; }));
        switch (c.end) {
            case End::kChannelClosed: peer_->send(iotc::wire::kRdtClose, static_cast<std::uint8_t>(channel_)); break;
            case End::kSessionClosedByCamera: peer_->send(iotc::wire::kClose, 0, PayloadWriter().i32(0).take()); break;
            // This only stops the camera's keep-alives; silence past silenceMs gives
            // REMOTE_TIMEOUT.
            case End::kCameraSilent: peer_->setKeepAlive(false); break;
            case End::kClosedLocally: IOTC_Session_Close(sid_); break;
            case End::kDestroyed:
                RDT_Destroy(rdt_);
                rdt_ = -1;
                break;
        }
        EXPECT_EQ(reader.get(), c.expected);
        // Cleans up whatever the case left open, and clears rdt_ so the next open and TearDown
        // start fresh.
        if (rdt_ >= 0) RDT_Destroy(rdt_);
        rdt_ = -1;
        IOTC_Session_Close(sid_);
        iotc::resetTuning();
    }
}
