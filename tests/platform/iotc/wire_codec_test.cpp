// The framing of the wire protocol: what the parser accepts, and that lengths
// claimed by a hostile peer are refused before anything of that size is held.

#include <gtest/gtest.h>

#include "iotc/wire_codec.h"

using namespace iotc::wire;

namespace {

Bytes header(std::uint16_t magic, std::uint8_t type, std::uint32_t length) {
    // Writes a bare header with any magic, type and claimed length, so tests can claim sizes
    // without supplying the payload: magic at offset 0, type at 2, a zero byte at 3, length at 4.
    Bytes h(kHeaderSize);
    writeU16(h.data(), magic);
    h[2] = type;
    h[3] = 0;
    writeU32(h.data() + 4, length);
    return h;
}

}  // namespace

TEST(WireCodec, MessagesSurviveAnySplitOfTheStream) {
    Bytes stream;
    const Bytes a = encode(kIoCtrl, 3, PayloadWriter().u32(0xF006).text("{\"ret\":0}").take());
    const Bytes b = encode(kKeepAlive, 0);
    const Bytes c = encode(kRdtData, 7, Bytes(1000, 0x5A));
    // Larger than what the parser keeps between messages.
    Bytes frame(100000);
    // Each byte is i * 7 + 1 cut to 8 bits: bytes 0, 1, 2 hold 1, 8, 15, so bytes that are dropped
    // or reordered change the payload.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint8_t(i * 7 + 1);
    const Bytes big = encode(kVideo, 1, frame);
    for (const Bytes* m : {&a, &big, &b, &c}) stream.insert(stream.end(), m->begin(), m->end());

    // The steps feed the stream one byte at a time, in small odd pieces, in 64 KiB chunks, split
    // exactly after the large video message, and in one piece.
    for (std::size_t step :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{65536}, a.size() + big.size(), stream.size()}) {
        SCOPED_TRACE(step);
        MessageParser parser;
        std::vector<Message> got;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            // The last chunk is shortened to what remains. For example, a step of 3 over 10 bytes
            // feeds 3, 3, 3 and then 1.
            ASSERT_TRUE(parser.feed(stream.data() + at, std::min(step, stream.size() - at)));
            Message m;
            while (parser.next(m)) got.push_back(m);
        }
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].type, kIoCtrl);
        EXPECT_EQ(got[0].channel, 3);
        EXPECT_EQ(got[1].type, kVideo);
        EXPECT_EQ(got[1].payload, frame);
        EXPECT_EQ(got[2].type, kKeepAlive);
        EXPECT_TRUE(got[2].payload.empty());
        EXPECT_EQ(got[3].channel, 7);
        EXPECT_EQ(got[3].payload, Bytes(1000, 0x5A));
        // Once every message has been taken, no byte may be left over in the parser.
        EXPECT_EQ(parser.pending(), 0u);
    }
}

TEST(WireCodec, ClaimsAboveTheBoundOfTheTypeBreakTheStream) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"video over 2 MiB", header(kMagic, kVideo, static_cast<std::uint32_t>(maxPayload(kVideo) + 1))},
        {"io-control over 2048 bytes", header(kMagic, kIoCtrl, 4 + 2048 + 1)},
        {"keep-alive with a payload", header(kMagic, kKeepAlive, 1)},
        {"4 GiB claim", header(kMagic, kRdtData, 0xFFFFFFFFu)},
        {"unknown type over its bound", header(kMagic, 0x7E, 64 * 1024 + 1)},
        {"bad magic", header(0x1234, kKeepAlive, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageParser parser;
        // Only a header is fed: refusing it shows the claimed length is checked before any payload
        // is waited for or stored.
        EXPECT_FALSE(parser.feed(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(parser.broken());
        // A broken parser keeps nothing of the refused header.
        EXPECT_EQ(parser.pending(), 0u);
        Message m;
        EXPECT_FALSE(parser.next(m));
        const Bytes more = encode(kKeepAlive, 0);
        EXPECT_FALSE(parser.feed(more.data(), more.size()));  // nothing is read after a break
    }
}

TEST(WireCodec, LargestAllowedClaimIsHeldUntilComplete) {
    MessageParser parser;
    // A claim of exactly maxPayload(kVideo) is accepted; with no payload yet, the parser neither
    // yields a message nor breaks.
    const Bytes h = header(kMagic, kVideo, static_cast<std::uint32_t>(maxPayload(kVideo)));
    ASSERT_TRUE(parser.feed(h.data(), h.size()));
    Message m;
    EXPECT_FALSE(parser.next(m));
    EXPECT_FALSE(parser.broken());
}

TEST(WireCodec, PayloadReaderStopsAtTheEnd) {
    const Bytes p = PayloadWriter().u32(7).text("abc").take();
    {
        PayloadReader r(p);
        std::uint32_t v = 0;
        std::string s;
        EXPECT_TRUE(r.u32(v));
        EXPECT_TRUE(r.text(s, 16));
        EXPECT_EQ(v, 7u);
        EXPECT_EQ(s, "abc");
        std::uint8_t extra = 0;
        EXPECT_FALSE(r.u8(extra));
        // A failed read leaves the reader in a failed state, so ok() is false even though the
        // earlier reads succeeded.
        EXPECT_FALSE(r.ok());
    }
    {
        // A text longer than its bound, and a length prefix past the end.
        PayloadReader r(p.data() + 4, p.size() - 4);
        std::string s;
        // "abc" is three bytes, over the bound of 2, so the read fails.
        EXPECT_FALSE(r.text(s, 2));
        const Bytes lying = PayloadWriter().u16(500).bytes("xy", 2).take();
        PayloadReader r2(lying);
        // The prefix claims 500 bytes but only "xy" follows, so the read fails even though 1000
        // would allow that length.
        EXPECT_FALSE(r2.text(s, 1000));
    }
}
