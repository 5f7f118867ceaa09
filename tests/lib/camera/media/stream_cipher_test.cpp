// The stream cipher and the three enciphered frame layouts, checked against a
// camera-side encryptor written from the layouts and against published
// ChaCha20 (64-bit nonce) key streams.
#include "camera/media/stream_cipher.h"
#include "camera/media/encoded_frame.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace media_test;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Deterministic payload: byte i is (31 * i + seed) mod 256, so with seed 7 the bytes run 07, 26,
// 45, and so on; a different seed gives different contents of the same size.
QByteArray pattern(int n, int seed = 7) {
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i) out[i] = char((i * 31 + seed) & 0xff);
    return out;
}

// A partial-layout frame: nonce, count, the table as given, then the payload.
QByteArray partialFrame(const QByteArray& nonce, const std::vector<std::pair<quint32, quint32>>& table,
                        const QByteArray& payload, bool bigEndian = false) {
    // The layout is built by hand as an 8-byte nonce, one count byte (table.size() cut to 8 bits),
    // then each entry's offset and length as 4 bytes each, least significant byte first unless
    // bigEndian, then the payload unchanged; the head is 9 + 8 * entries bytes.
    QByteArray out = nonce;
    out.append(char(table.size()));
    auto put = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) out.append(char((v >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xff));
    };
    for (const auto& e : table) {
        put(e.first);
        put(e.second);
    }
    out.append(payload);
    return out;
}

// Runs the client's partial decryption; returns false on failure.
bool decryptPartial(const QByteArray& frame, const QByteArray& key, QByteArray* plain, bool bigEndian = false) {
    // On success decryptFrame leaves f describing only the deciphered payload, with the nonce and
    // table gone, which is why plain is read straight from f->data and f->size.
    VideoBuffer buffer(false, key);
    std::unique_ptr<EncodedFrame> f(EncodedFrame::create(frame.constData(), frame.size()));
    if (!buffer.decryptFrame(f.get(), bigEndian)) return false;
    *plain = QByteArray(reinterpret_cast<const char*>(f->data), f->size);
    return true;
}

// Payload offsets of the bytes the client changed.
std::vector<int> changedOffsets(const QByteArray& before, const QByteArray& after) {
    // Compares only up to the shorter array, so a difference in length alone yields no offsets.
    std::vector<int> out;
    for (int i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) out.push_back(i);
    return out;
}

}  // namespace

TEST(StreamCipher, Chacha20IsTheOriginalSixtyFourBitNonceForm) {
    struct Vector {
        const char* key;
        const char* nonce;
        const char* stream;
    };
    const Vector vectors[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "0000000000000000",
         "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7da41597c5157488d7724e03fb8d84a37"
         "6a43b8f41518a11cc387b669b2ee6586"},
        {"0000000000000000000000000000000000000000000000000000000000000001", "0000000000000000",
         "4540f05a9f1fb296d7736e7b208e3c96eb4fe1834688d2604f450952ed432d41bbe2a0b6ea7566d2a5d1e7e20d42af2c"
         "53d792b1c43fea817e9ad275ae546963"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "0100000000000000",
         "ef3fdfd6c61578fbf5cf35bd3dd33b8009631634d21e42ac33960bd138e50d32111e4caf237ee53ca8ad6426194a8854"
         "5ddc497a0b466e7d6bbdb0041b2f586b"},
    };
    for (const Vector& v : vectors) {
        const QByteArray key = hex(v.key);
        const QByteArray nonce = hex(v.nonce);
        const QByteArray expected = hex(v.stream);
        // Enciphering an all-zero buffer in place yields the raw key stream, so out can be
        // compared to the expected stream directly; the input and the output are the same buffer.
        QByteArray out(expected.size(), '\0');
        ASSERT_TRUE(StreamCipher::chacha20Xor(
            reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(out.constData()),
            std::size_t(out.size()), reinterpret_cast<const uint8_t*>(nonce.constData()),
            reinterpret_cast<const uint8_t*>(key.constData())));
        EXPECT_EQ(out.toHex(), expected.toHex()) << v.key << " " << v.nonce;
    }
}

TEST(StreamCipher, PartialLayoutEnciphersTheBlocksOfEachNal) {
    const QByteArray key = randomBytes(32);
    const QByteArray nonce = randomBytes(8);
    // A partial frame draws only the first 16 key-stream bytes, and every block reuses them.
    const QByteArray ks = keyStream(key, nonce, 16);
    struct Case {
        const char* name;
        int payloadSize;
        std::vector<std::pair<quint32, quint32>> table;
        std::vector<int> blocks;  // payload offsets of the enciphered blocks
    };
    // Blocks are 16 bytes at NAL offset + 32 + 160k while 32 + 160k < length - 16: length 49 gives
    // 32 < 33, one block at 10 + 32 = 42; length 400 gives 32, 192 and 352 (512 fails); the
    // 500-byte unit at 200 gives 232, 392 and 552.
    const Case cases[] = {
        {"no NAL table", 1, {}, {}},
        {"length 48 has no block", 100, {{0, 48}}, {}},
        {"length 49 has one block", 100, {{10, 49}}, {42}},
        {"length 400 at offset 0", 400, {{0, 400}}, {32, 192, 352}},
        {"two NAL units", 700, {{0, 200}, {200, 500}}, {32, 232, 392, 552}},
        {"a length below 16 has no block", 50, {{0, 3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray plain = pattern(c.payloadSize);
        // Encipher the listed blocks the way a camera does.
        QByteArray ciphered = plain;
        // Mirrors the camera: each listed block is XORed with the same 16 key-stream bytes.
        for (int start : c.blocks)
            for (int i = 0; i < 16; ++i) ciphered[start + i] = char(ciphered[start + i] ^ ks[i]);
        QByteArray out;
        ASSERT_TRUE(decryptPartial(partialFrame(nonce, c.table, ciphered), key, &out));
        EXPECT_EQ(out, plain);
        // Only the listed blocks are touched: deciphering the plain payload
        // changes exactly their bytes whose key-stream byte is not zero.
        QByteArray touched;
        // Deciphering the unenciphered payload XORs it once, so a changed byte outside the listed
        // blocks would show that the client touched it.
        ASSERT_TRUE(decryptPartial(partialFrame(nonce, c.table, plain), key, &touched));
        const std::vector<int> changed = changedOffsets(plain, touched);
        std::vector<int> expectedChanged;
        // A key-stream byte of zero leaves its payload byte as it was, so those offsets are left
        // out of the expected list.
        for (int start : c.blocks)
            for (int i = 0; i < 16; ++i)
                if (ks[i] != 0) expectedChanged.push_back(start + i);
        EXPECT_EQ(changed, expectedChanged);
    }
}

TEST(StreamCipher, PartialLayoutBigEndianTable) {
    const QByteArray key = randomBytes(32);
    const QByteArray nonce = randomBytes(8);
    const QByteArray ks = keyStream(key, nonce, 16);
    const QByteArray plain = pattern(300);
    QByteArray ciphered = plain;
    // Length 300 gives blocks at 32 and 192 only, since 352 < 284 fails.
    for (int start : {32, 192})
        for (int i = 0; i < 16; ++i) ciphered[start + i] = char(ciphered[start + i] ^ ks[i]);
    QByteArray out;
    // The table writer and the reader must agree on byte order, so both get true here.
    ASSERT_TRUE(decryptPartial(partialFrame(nonce, {{0, 300}}, ciphered, true), key, &out, true));
    EXPECT_EQ(out, plain);
}

TEST(StreamCipher, PartialLayoutRejectsMalformedFrames) {
    const QByteArray key = randomBytes(32);
    struct Case {
        const char* name;
        QByteArray frame;
        const char* message;  // empty: accepted
        QByteArray plain;
    };
    // Frames whose head is 9 + 8n bytes: n = 0 in 10 bytes leaves 1 data byte.
    QByteArray tenBytes = randomBytes(8);
    tenBytes.append('\0').append('X');
    QByteArray n3(32, '\0');
    n3[8] = 3;
    QByteArray n2(25, '\0');
    n2[8] = 2;
    QByteArray n255(60, '\0');
    n255[8] = char(255);
    // n = 3 needs 33 bytes of 32 and is refused on the count; n = 2 fits exactly and leaves no
    // data; a 5-byte frame is measured against the 9-byte head, giving 5 - 9 = -4.
    const Case cases[] = {
        {"n = 0, N = 10 keeps its one byte", tenBytes, "", QByteArray("X")},
        {"n = 3, N = 32", n3, "invalid nal_num:3, frame_len:32", {}},
        {"n = 2, N = 25", n2, "video decrpyt error:data_len=0 (25-25)", {}},
        {"n = 255 in a short frame", n255, "invalid nal_num:255, frame_len:60", {}},
        {"no count byte", QByteArray(5, '\1'), "video decrpyt error:data_len=-4 (5-9)", {}},
        {"head only", QByteArray(9, '\0'), "video decrpyt error:data_len=0 (9-9)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own capture, so the message count is exact for that case.
        MessageCapture log;
        QByteArray out;
        const bool ok = decryptPartial(c.frame, key, &out);
        if (QByteArray(c.message).isEmpty()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(out, c.plain);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(log.countExact(QString::fromLatin1(c.message)), 1)
                << log.messages().join(QLatin1Char('|')).toStdString();
        }
    }
    // A frame without data fails at once.
    VideoBuffer buffer(false, key);
    // Both a frame with no data and no frame at all are refused.
    std::unique_ptr<EncodedFrame> empty(EncodedFrame::create(nullptr, 0));
    EXPECT_FALSE(buffer.decryptFrame(empty.get(), false));
    EXPECT_FALSE(buffer.decryptFrame(nullptr, false));
}

TEST(StreamCipher, PartialLayoutStopsAtTheFirstBlockOutsideThePayload) {
    const QByteArray key = randomBytes(32);
    const QByteArray nonce = randomBytes(8);
    const QByteArray ks = keyStream(key, nonce, 16);
    const QByteArray plain = pattern(250);
    struct Case {
        const char* name;
        std::vector<std::pair<quint32, quint32>> table;
        std::vector<int> done;  // blocks deciphered before the walk ended
    };
    // The payload is 250 bytes and the walk stops at the first block whose 16 bytes do not fit.
    // With length 1000 the block at 352 ends it after 32 and 192. The offset near 4 GiB checks
    // that 0xfffffff0 + 32 is not taken modulo 2^32, where it would land at 16. In the last case
    // 220 + 32 = 252 is already outside, so the second entry is never deciphered.
    const Case cases[] = {
        {"length beyond the payload", {{0, 1000}}, {32, 192}},
        {"offset beyond the payload", {{0x7fffffff, 400}}, {}},
        {"offset near 4 GiB", {{0xfffffff0u, 0xffffffffu}}, {}},
        {"huge length ends the walk over every entry", {{0, 0xffffffffu}, {0, 100}}, {32, 192}},
        {"an entry after a bad one is not reached", {{220, 300}, {0, 100}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture log;
        QByteArray ciphered = plain;
        for (int start : c.done)
            for (int i = 0; i < 16; ++i) ciphered[start + i] = char(ciphered[start + i] ^ ks[i]);
        QByteArray out;
        // A block outside the payload ends the walk but does not fail the frame.
        ASSERT_TRUE(decryptPartial(partialFrame(nonce, c.table, ciphered), key, &out));
        EXPECT_EQ(out, plain);
        // Whatever the entry, each case logs this exact message once, naming the payload size.
        EXPECT_EQ(log.countExact(QStringLiteral("invalid video frame: data-len 250")), 1);
    }
}

TEST(StreamCipher, WholeFrameLayout) {
    const QByteArray key = randomBytes(32);
    const QByteArray nonce = randomBytes(8);
    // Sizes straddle the 24-byte smallest frame (8-byte nonce plus 16) and reach 100000 bytes, and
    // the pattern seed follows the size.
    for (int plainSize : {16, 17, 64, 65, 1000, 100000}) {
        SCOPED_TRACE(plainSize);
        const QByteArray plain = pattern(plainSize, plainSize);
        const QByteArray frame = encryptWhole(plain, key, nonce);
        uint8_t* out = nullptr;
        int outLen = 0;
        // decryptWholeFrame hands back a new buffer that the caller releases with std::free.
        ASSERT_TRUE(StreamCipher::decryptWholeFrame(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size(),
                                                    &out, &outLen, key));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), outLen), plain);
        std::free(out);
    }
    struct Bad {
        const char* name;
        QByteArray frame;
        QByteArray key;
    };
    // 23 bytes is one short of the smallest accepted frame; an empty frame is passed as a null
    // pointer.
    const Bad bad[] = {
        {"23 bytes", QByteArray(23, 'x'), key},
        {"no bytes", QByteArray(), key},
        {"no key", QByteArray(100, 'x'), QByteArray()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        MessageCapture log;
        uint8_t* out = nullptr;
        int outLen = 0;
        EXPECT_FALSE(StreamCipher::decryptWholeFrame(
            b.frame.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(b.frame.constData()), b.frame.size(), &out,
            &outLen, b.key));
        // On refusal out stays null and a single critical-level "invalid param!" is logged.
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(log.countExact(QStringLiteral("invalid param!")), 1);
        EXPECT_EQ(log.typeOf(QStringLiteral("invalid param!")), int(QtCriticalMsg));
    }
}

TEST(StreamCipher, AudioLayout) {
    const QByteArray key = randomBytes(32);
    const QByteArray nonce = randomBytes(8);
    // Shorter than 24 bytes: plain, unchanged.
    const QByteArray short23 = pattern(23);
    // Audio below 24 bytes is passed through as it is instead of failing.
    EXPECT_EQ(StreamCipher::decryptAudio(short23, key), short23);
    for (int plainSize : {16, 160, 320, 2000}) {
        const QByteArray plain = pattern(plainSize, 3);
        // Audio uses the whole-frame layout, nonce first and then the enciphered bytes.
        EXPECT_EQ(StreamCipher::decryptAudio(encryptWhole(plain, key, nonce), key), plain) << plainSize;
    }
}
