// The AV channel: frames with their 28-byte header, io-control both ways, and
// the codes of the blocking and polling calls when the camera closes, goes
// silent, floods or breaks the protocol.

#include <cstring>
#include <future>

#include "iotc_test_env.h"

using iotc::wire::Bytes;
using iotc::wire::Message;
using iotc::wire::PayloadWriter;

using IotcAv = IotcTest;

namespace {

// Bytes seed, seed+7, seed+14, and so on, wrapping modulo 256; seed 3 gives 3, 10, 17. A shifted
// or cut copy therefore fails memcmp, and frames with different seeds differ.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

// Polls video once without an info buffer; the sizes and index are copied out only for the
// pointers given, and the call's code is returned unchanged.
int pollVideo(int av, std::vector<char>& buf, int* actual = nullptr, int* expected = nullptr,
              unsigned* index = nullptr) {
    int a = 0, e = 0, is = 0;
    unsigned idx = 0;
    const int rc = avRecvFrameData2(av, buf.data(), static_cast<int>(buf.size()), &a, &e, nullptr, 0, &is, &idx);
    if (actual) *actual = a;
    if (expected) *expected = e;
    if (index) *index = idx;
    return rc;
}

// Waits for the next video frame with its 28-byte header; the call's return
// code (ULO_AV_ERR_NO_DATA when none came).
struct ReceivedVideo {
    // rc starts at NO_DATA, so if the wait runs out the result reads as "nothing came". index
    // starts at 99 so that an unset index cannot pass for frame 0.
    int rc = ULO_AV_ERR_NO_DATA;
    int actual = 0, expected = 0, infoSize = 0;
    unsigned index = 99;
    char info[28];
};
ReceivedVideo receiveVideo(int av, std::vector<char>& buf) {
    ReceivedVideo r;
    // 0xEE marks header bytes the call did not write.
    std::memset(r.info, 0xEE, sizeof r.info);
    // Retries until the call returns a frame size or any error other than NO_DATA. The waitUntil
    // result is ignored, so a timed-out wait leaves r.rc at NO_DATA.
    waitUntil([&] {
        r.rc = avRecvFrameData2(av, buf.data(), static_cast<int>(buf.size()), &r.actual, &r.expected, r.info, 28,
                                &r.infoSize, &r.index);
        return r.rc != ULO_AV_ERR_NO_DATA;
    });
    return r;
}

}  // namespace

TEST_F(IotcAv, VideoFramesCarryTheirHeader) {
    FakeCamera camera;
    const int av = startAv(camera);
    ASSERT_GE(av, 0);
    std::vector<char> buf(1 << 20);
    // Polled before the camera sent anything: the empty queue gives NO_DATA instead of blocking.
    EXPECT_EQ(pollVideo(av, buf), ULO_AV_ERR_NO_DATA);

    auto peer = camera.waitSession(1, 5000);
    const auto data = pattern(1000, 3);
    // Codec 80 and flags 1 come back as info[0] and info[2]; the return value, actual and expected
    // all equal the 1000 payload bytes; the first frame has index 0.
    ASSERT_TRUE(peer->sendFrame(iotc::wire::kVideo, data, 80, 1));
    ReceivedVideo r = receiveVideo(av, buf);
    EXPECT_EQ(r.rc, 1000);
    EXPECT_EQ(r.actual, 1000);
    EXPECT_EQ(r.expected, 1000);
    EXPECT_EQ(r.infoSize, 28);
    EXPECT_EQ(r.index, 0u);
    EXPECT_EQ(std::memcmp(buf.data(), data.data(), data.size()), 0);
    EXPECT_EQ(static_cast<unsigned char>(r.info[0]), 80);
    EXPECT_EQ(r.info[2], 1);
    EXPECT_EQ(static_cast<unsigned char>(r.info[8]) | (static_cast<unsigned char>(r.info[9]) << 8), 640);
    // With the one frame taken, the video queue is empty again. No audio ever came, since video
    // and audio are queued apart.
    EXPECT_EQ(pollVideo(av, buf), ULO_AV_ERR_NO_DATA);
    char audio[2048];
    EXPECT_EQ(avRecvAudioData(av, audio, sizeof audio, r.info, 28, &r.index), ULO_AV_ERR_NO_DATA);
}

// Each frame arrives whole and alone whatever came before it: a large one
// after small ones, a small one after a large one.
TEST_F(IotcAv, FramesOfMixedSizesArriveByteForByte) {
    FakeCamera camera;
    const int av = startAv(camera);
    ASSERT_GE(av, 0);
    auto peer = camera.waitSession(1, 5000);
    // Sizes alternate small and large, up to 300000 within the 1 MiB buffer. Each frame's flags
    // are its position, so info[2] proves the header belongs to the same frame as the data.
    const std::size_t sizes[] = {1000, 300000, 20, 70000, 1};
    std::vector<std::vector<std::uint8_t>> sent;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        // Seeds 1, 12, 23, 34, 45 give every frame different bytes.
        sent.push_back(pattern(sizes[i], std::uint8_t(11 * i + 1)));
        ASSERT_TRUE(peer->sendFrame(iotc::wire::kVideo, sent.back(), 80, std::uint8_t(i)));
    }
    std::vector<char> buf(1 << 20);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const ReceivedVideo r = receiveVideo(av, buf);
        // Video indices count from 0 in arrival order.
        ASSERT_EQ(r.rc, int(sizes[i])) << i;
        EXPECT_EQ(r.index, unsigned(i));
        EXPECT_EQ(r.info[2], char(i));
        EXPECT_EQ(std::memcmp(buf.data(), sent[i].data(), sizes[i]), 0) << i;
    }
    EXPECT_EQ(pollVideo(av, buf), ULO_AV_ERR_NO_DATA);
}

TEST_F(IotcAv, CopiesNoMoreThanTheCallerAsked) {
    FakeCamera camera;
    const int av = startAv(camera);
    auto peer = camera.waitSession(1, 5000);
    const auto data = pattern(3000, 9);
    // The video frame uses the default codec and flags. The audio frame holds the same 3000 bytes,
    // which exceeds the 2048-byte audio buffer used below.
    ASSERT_TRUE(peer->sendFrame(iotc::wire::kVideo, data));
    ASSERT_TRUE(peer->sendFrame(iotc::wire::kAudio, data, 138, 0));

    // Video: 1000-byte buffer behind which a guard must stay untouched, 10 header bytes.
    std::vector<char> buf(1100, 'G');
    char info[12];
    std::memset(info, 'H', sizeof info);
    int actual = 0, expected = 0, infoSize = 0;
    unsigned index = 0;
    int rc = ULO_AV_ERR_NO_DATA;
    ASSERT_TRUE(waitUntil([&] {
        rc = avRecvFrameData2(av, buf.data(), 1000, &actual, &expected, info, 10, &infoSize, &index);
        return rc != ULO_AV_ERR_NO_DATA;
    }));
    // With 1000 bytes asked from a 3000-byte frame, the first 1000 are copied and the call reports
    // actual 1000 and expected 3000. The info is likewise cut to the 10 bytes asked. The guard 'G'
    // bytes and info[10] staying 'H' show nothing was written beyond either size.
    EXPECT_EQ(rc, ULO_AV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(actual, 1000);
    EXPECT_EQ(expected, 3000);
    EXPECT_EQ(infoSize, 10);
    EXPECT_EQ(std::memcmp(buf.data(), data.data(), 1000), 0);
    EXPECT_EQ(std::string(buf.data() + 1000, 100), std::string(100, 'G'));
    EXPECT_EQ(info[10], 'H');

    // Audio larger than the 2048-byte buffer of the caller is dropped whole.
    char audio[2100];
    std::memset(audio, 'A', sizeof audio);
    rc = ULO_AV_ERR_NO_DATA;
    ASSERT_TRUE(waitUntil([&] {
        rc = avRecvAudioData(av, audio, 2048, info, 10, &index);
        return rc != ULO_AV_ERR_NO_DATA;
    }));
    EXPECT_EQ(rc, ULO_AV_ERR_BUFFER_TOO_SMALL);
    // Unlike video, no part of the audio frame is copied.
    EXPECT_EQ(audio[0], 'A');
}

TEST_F(IotcAv, IoControlBothWays) {
    FakeCamera camera;
    const int av = startAv(camera);
    char buf[2048];
    unsigned type = 0;
    // Nothing has arrived, so the receive waits its 100 ms and times out.
    EXPECT_EQ(avRecvIOCtrl(av, &type, buf, sizeof buf, 100), ULO_AV_ERR_TIMEOUT);

    const char json[] = "{\"enableaudio\":true,\"mac\":\"\",\"videoquality\":2}";
    // Each send arrives at the camera as one kIoCtrl message whose payload is the 4-byte type
    // followed by the body. That is why the camera reads the type at offset 0 and the text from
    // offset 4, and why the 8-byte second send arrives as 12 bytes.
    EXPECT_EQ(avSendIOCtrl(av, 0x1FF, json, static_cast<int>(std::strlen(json))), 0);
    EXPECT_EQ(avSendIOCtrl(av, 0x300, "\0\0\0\0\0\0\0\0", 8), 0);
    std::vector<char> big(ULO_AV_MAX_IOCTRL_SIZE + 1, 'x');
    // One byte over ULO_AV_MAX_IOCTRL_SIZE is refused with INVALID_ARG.
    EXPECT_EQ(avSendIOCtrl(av, 0x1FF, big.data(), static_cast<int>(big.size())), ULO_AV_ERR_INVALID_ARG);
    auto peer = camera.waitSession(1, 5000);
    Message m;
    ASSERT_TRUE(peer->waitFor(iotc::wire::kIoCtrl, m, 5000));
    EXPECT_EQ(iotc::wire::readU32(m.payload.data()), 0x1FFu);
    EXPECT_EQ(std::string(m.payload.begin() + 4, m.payload.end()), json);
    ASSERT_TRUE(peer->waitFor(iotc::wire::kIoCtrl, m, 5000));
    EXPECT_EQ(iotc::wire::readU32(m.payload.data()), 0x300u);
    EXPECT_EQ(m.payload.size(), 4u + 8u);

    const std::string reply = "{\"angle\":55,\"ret\":0}";
    ASSERT_TRUE(
        peer->send(iotc::wire::kIoCtrl, 0, PayloadWriter().u32(0xF006).bytes(reply.data(), reply.size()).take()));
    // Zeroing buf lets it be read as a C string below, since the reply carries no terminator.
    std::memset(buf, 0, sizeof buf);
    // The return is the body length without the 4-byte type prefix, which comes back through type.
    EXPECT_EQ(avRecvIOCtrl(av, &type, buf, sizeof buf, 10000), static_cast<int>(reply.size()));
    EXPECT_EQ(type, 0xF006u);
    EXPECT_EQ(std::string(buf), reply);
}

TEST_F(IotcAv, CameraClosingTheSessionIsReportedAfterWhatArrived) {
    // Run once with an explicit close message and once with the connection simply shut down; the
    // client must report both the same way.
    for (bool closeMessage : {true, false}) {
        SCOPED_TRACE(closeMessage ? "close message" : "connection dropped");
        FakeCamera camera;
        const int av = startAv(camera);
        ASSERT_GE(av, 0);
        // The session opened by startAv is taken as the last entry of sessions_.
        const int sid = sessions_.back();
        auto peer = camera.waitSession(1, 5000);
        ASSERT_TRUE(peer->sendFrame(iotc::wire::kVideo, pattern(100, 1)));
        ASSERT_TRUE(peer->sendFrame(iotc::wire::kVideo, pattern(200, 2)));
        if (closeMessage) {
            ASSERT_TRUE(peer->send(iotc::wire::kClose, 0, PayloadWriter().i32(0).take()));
        } else {
            peer->drop();
        }
        // Waiting for the session to report the close first means both frames were already
        // delivered when it was seen.
        ASSERT_TRUE(waitUntil([&] { return IOTC_Session_Check(sid, nullptr) == ULO_IOTC_ERR_CLOSED_BY_REMOTE; }));
        std::vector<char> buf(4096);
        // Frames that came before the close are still handed out in order, and only after them
        // does video report CLOSED_BY_REMOTE. Audio and io-control have nothing queued, so they
        // report it at once.
        EXPECT_EQ(pollVideo(av, buf), 100);
        EXPECT_EQ(pollVideo(av, buf), 200);
        EXPECT_EQ(pollVideo(av, buf), ULO_AV_ERR_CLOSED_BY_REMOTE);
        char audio[2048];
        unsigned type = 0, idx = 0;
        EXPECT_EQ(avRecvAudioData(av, audio, sizeof audio, nullptr, 0, &idx), ULO_AV_ERR_CLOSED_BY_REMOTE);
        EXPECT_EQ(avRecvIOCtrl(av, &type, audio, sizeof audio, 1000), ULO_AV_ERR_CLOSED_BY_REMOTE);
        EXPECT_EQ(avSendIOCtrl(av, 0x300, audio, 8), ULO_AV_ERR_CLOSED_BY_REMOTE);
        IOTC_Session_Close(sid);
    }
}

TEST_F(IotcAv, SilentCameraTimesOutWhileKeepAlivesKeepItAlive) {
    // The tuning is changed before the camera starts because the fake's serve loop also reads
    // keepAliveMs: keep-alives every 100 ms, and 2 s of silence counts as a time-out.
    iotc::Tuning t = iotc::tuning();
    t.keepAliveMs = 100;
    t.silenceMs = 2000;
    iotc::setTuning(t);

    FakeCamera camera;
    const int av = startAv(camera);
    ASSERT_GE(av, 0);
    const int sid = sessions_.back();
    auto peer = camera.waitSession(1, 5000);
    std::vector<char> buf(4096);

    // No frames, but keep-alives: still "no data yet" well past the bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    // 3000 ms is past the 2000 ms bound, so still getting NO_DATA shows that keep-alives alone
    // count as life.
    EXPECT_EQ(pollVideo(av, buf), ULO_AV_ERR_NO_DATA);
    EXPECT_EQ(IOTC_Session_Check(sid, nullptr), 0);

    // Nothing at all: the remote time-out, for every call of the channel.
    peer->setKeepAlive(false);
    // Up to 30 s is allowed for the silence to be noticed. The first poll other than NO_DATA is
    // spent inside the wait, so the second poll shows the code sticks.
    ASSERT_TRUE(waitUntil([&] { return pollVideo(av, buf) != ULO_AV_ERR_NO_DATA; }, 30000));
    EXPECT_EQ(pollVideo(av, buf), ULO_AV_ERR_REMOTE_TIMEOUT);
    unsigned type = 0, idx = 0;
    EXPECT_EQ(avRecvIOCtrl(av, &type, buf.data(), 2048, 1000), ULO_AV_ERR_REMOTE_TIMEOUT);
    EXPECT_EQ(avRecvAudioData(av, buf.data(), 2048, nullptr, 0, &idx), ULO_AV_ERR_REMOTE_TIMEOUT);
    EXPECT_EQ(IOTC_Session_Check(sid, nullptr), ULO_IOTC_ERR_REMOTE_TIMEOUT);
    // The library ended the connection.
    EXPECT_TRUE(peer->waitGone(10000));
}

TEST_F(IotcAv, ProtocolBreachesCloseTheSession) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Only a header is sent, with the magic, the video type and a length field at offset 4 of
    // 0xFFFFFFF0; no payload follows it.
    Bytes hugeVideo(iotc::wire::kHeaderSize);
    iotc::wire::writeU16(hugeVideo.data(), iotc::wire::kMagic);
    hugeVideo[2] = iotc::wire::kVideo;
    iotc::wire::writeU32(hugeVideo.data() + 4, 0xFFFFFFF0u);
    Bytes badMagic = iotc::wire::encode(iotc::wire::kKeepAlive, 0);
    // XOR with 0xFF flips every bit of the first byte, so the magic no longer matches.
    badMagic[0] ^= 0xFF;
    const Case cases[] = {
        {"length claim of 4 GiB", hugeVideo},
        {"bad magic", badMagic},
        {"video shorter than its frame header", iotc::wire::encode(iotc::wire::kVideo, 0, Bytes(10, 1))},
        {"io-control without its type", iotc::wire::encode(iotc::wire::kIoCtrl, 0, Bytes(2, 1))},
        {"auth reply cut short", iotc::wire::encode(iotc::wire::kAuthReply, 0, Bytes(3, 0))},
    };
    // In every case the library drops the session itself: the id becomes invalid rather than
    // closed-by-remote, the AV calls report the same code, and the camera sees its connection end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCamera camera;
        const int av = startAv(camera);
        ASSERT_GE(av, 0);
        const int sid = sessions_.back();
        auto peer = camera.waitSession(1, 5000);
        ASSERT_TRUE(peer->sendRaw(c.bytes));
        ASSERT_TRUE(waitUntil([&] { return IOTC_Session_Check(sid, nullptr) != 0; }));
        EXPECT_EQ(IOTC_Session_Check(sid, nullptr), ULO_IOTC_ERR_INVALID_SID);
        std::vector<char> buf(4096);
        EXPECT_EQ(pollVideo(av, buf), ULO_IOTC_ERR_INVALID_SID);
        EXPECT_TRUE(peer->waitGone(10000));
        IOTC_Session_Close(sid);
    }
}

TEST_F(IotcAv, FloodKeepsTheNewestFramesWithinTheBound) {
    FakeCamera camera;
    const int av = startAv(camera);
    ASSERT_GE(av, 0);
    auto peer = camera.waitSession(1, 5000);

    // Each frame starts with its number as a u32 and is otherwise filled with that number's low
    // byte, so a held frame can be identified after the drops.
    constexpr int kFrames = 400;
    constexpr std::size_t kFrameBytes = 32 * 1024;  // 12.5 MiB in all, the bound is 5000 KB
    for (int i = 0; i < kFrames; ++i) {
        std::vector<std::uint8_t> f(kFrameBytes, static_cast<std::uint8_t>(i));
        iotc::wire::writeU32(f.data(), static_cast<std::uint32_t>(i));
        ASSERT_TRUE(peer->sendFrame(iotc::wire::kVideo, f));
    }
    // An io-control message behind the frames: once it is here, so are they.
    ASSERT_TRUE(peer->send(iotc::wire::kIoCtrl, 0, PayloadWriter().u32(0xF006).take()));
    char ctl[2048];
    unsigned type = 0;
    // 0 is the body length: this io-control carries only its type.
    ASSERT_EQ(avRecvIOCtrl(av, &type, ctl, sizeof ctl, 30000), 0);

    std::vector<char> buf(1 << 20);
    unsigned lostIndex = 0;
    // The first poll after the overflow reports FRAME_LOST with the index of the first dropped
    // frame.
    EXPECT_EQ(pollVideo(av, buf, nullptr, nullptr, &lostIndex), ULO_AV_ERR_FRAME_LOST);
    EXPECT_EQ(lostIndex, 0u);  // the oldest went first
    std::size_t held = 0;
    int last = -1;
    // Drains the held frames, summing their bytes and keeping the number of the last one; the loop
    // stops at the first code that is not positive.
    for (int rc; (rc = pollVideo(av, buf)) > 0;) {
        held += static_cast<std::size_t>(rc);
        last = static_cast<int>(iotc::wire::readU32(reinterpret_cast<const std::uint8_t*>(buf.data())));
    }
    EXPECT_EQ(pollVideo(av, buf), ULO_AV_ERR_NO_DATA);
    // 5000 KB is 5120000 bytes, so at 32768 bytes per frame at most 156 frames fit. The lower
    // bound shows the client stayed near the bound instead of flushing all, and the last frame,
    // number 399, must be held.
    EXPECT_LE(held, 5000u * 1024u);
    EXPECT_GT(held, 4000u * 1024u);
    EXPECT_EQ(last, kFrames - 1);
}

TEST_F(IotcAv, StoppedClientIndexIsUnusable) {
    FakeCamera camera;
    const int av = startAv(camera);
    ASSERT_GE(av, 0);
    const int sid = sessions_.back();
    auto peer = camera.waitSession(1, 5000);
    avClientStop(av);
    Message m;
    // Stopping the client sends kAvStop to the camera and retires the index, so later calls on it
    // report an invalid session id.
    EXPECT_TRUE(peer->waitFor(iotc::wire::kAvStop, m, 5000));
    std::vector<char> buf(4096);
    EXPECT_EQ(pollVideo(av, buf), ULO_IOTC_ERR_INVALID_SID);
    EXPECT_EQ(avSendIOCtrl(av, 0x1FF, buf.data(), 8), ULO_IOTC_ERR_INVALID_SID);
    // The session itself lives on and takes a new AV client.
    EXPECT_EQ(IOTC_Session_Check(sid, nullptr), 0);
    // The password matches the default Options, so a new client on the same session starts.
    EXPECT_GE(avClientStart2(sid, "admin", "secret", 10, nullptr, 0, nullptr), 0);
}

TEST_F(IotcAv, BlockedIoControlReceiveWakesOnClose) {
    FakeCamera camera;
    const int av = startAv(camera);
    ASSERT_GE(av, 0);
    const int sid = sessions_.back();
    // A receive blocked for up to 60 s in another thread. The 100 ms check confirms it is still
    // waiting, and closing the session must wake it with INVALID_SID long before its time.
    auto waiting = std::async(std::launch::async, [av] {
        char buf[2048];
        unsigned type = 0;
        return avRecvIOCtrl(av, &type, buf, sizeof buf, 60000);
    });
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    IOTC_Session_Close(sid);
    EXPECT_EQ(waiting.get(), ULO_IOTC_ERR_INVALID_SID);
}

// The receive threads sleep in the wait calls instead of polling: a wait
// ends as soon as a frame of its channel arrives or the session ends, and
// after its time when neither happens.
TEST_F(IotcAv, WaitsEndOnAFrameOfTheirChannelOrTheSessionsEnd) {
    FakeCamera camera;
    const int av = startAv(camera);
    ASSERT_GE(av, 0);
    const int sid = sessions_.back();
    auto peer = camera.waitSession(1, 5000);
    // With nothing queued, both waits return NO_DATA after their 30 ms.
    EXPECT_EQ(avWaitFrameData(av, 30), ULO_AV_ERR_NO_DATA);
    EXPECT_EQ(avWaitAudioData(av, 30), ULO_AV_ERR_NO_DATA);

    for (bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "audio" : "video");
        auto waiting = std::async(std::launch::async, [av, audio] {
            return audio ? avWaitAudioData(av, 60000) : avWaitFrameData(av, 60000);
        });
        ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        // A frame of the other channel does not end it; one of its own does.
        ASSERT_TRUE(peer->sendFrame(audio ? iotc::wire::kVideo : iotc::wire::kAudio, pattern(50, 1), 138, 0));
        ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        ASSERT_TRUE(peer->sendFrame(audio ? iotc::wire::kAudio : iotc::wire::kVideo, pattern(60, 2), 138, 0));
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(waiting.get(), 0);
        // The frame is there; the other channel's too.
        std::vector<char> buf(4096);
        char info[28];
        unsigned idx = 0;
        // The wait consumed nothing: the 60-byte frame it woke on is still read, and the other
        // channel's 50-byte frame is there too.
        EXPECT_EQ(pollVideo(av, buf), audio ? 50 : 60);
        EXPECT_EQ(avRecvAudioData(av, buf.data(), 2048, info, 28, &idx), audio ? 60 : 50);
    }

    // Closing the session also wakes a frame wait, which returns INVALID_SID.
    auto waiting = std::async(std::launch::async, [av] { return avWaitFrameData(av, 60000); });
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    IOTC_Session_Close(sid);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), ULO_IOTC_ERR_INVALID_SID);
}
