// Hostile and broken streams cost at most the frame in hand: each case below
// is followed by good frames that must decode exactly as ffmpeg decodes them.
#include "camera/media/encoded_frame.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/camera_feed.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace media_test;

namespace {

constexpr int kFrames = 20;

QImage decode(VideoBuffer& buffer, const QByteArray& bytes) {
    std::unique_ptr<EncodedFrame> frame(EncodedFrame::create(bytes.constData(), bytes.size()));
    return buffer.decodeFrame(frame.get());
}

// Pictures first..first+count-1 of a stream as ffmpeg decodes them, in RGB.
std::vector<QByteArray> references(Codec codec, int width, int height, int first, int count) {
    // Without a size from the tile, pictures keep the size the camera sent.
    ReferenceDecoder reference(ensureStream(codec, width, height, kFrames), width, height);
    std::vector<QByteArray> out;
    QByteArray rgb;
    for (int i = 0; i < first + count && reference.next(rgb); ++i)
        if (i >= first) out.push_back(rgb);
    return out;
}

// libavcodec keeps a little state from a broken frame (the garbage of an
// undeciphered slice can leave the decoder's workarounds changed), so the
// pictures after one are held to ffmpeg's by PSNR rather than bit for bit;
// the pictures of an unbroken stream are identical (video_decode_test).
constexpr double kMinPsnr = 40.0;

// The stream's second key frame and the inter frames after it.
constexpr int kResume = 10;
constexpr int kResumeFrames = 3;

// After a broken frame, decoding resumes at the next key frame of the stream
// and gives ffmpeg's pictures.
void expectRecovers(VideoBuffer& buffer, const std::vector<AccessUnit>& units,
                    const std::vector<QByteArray>& expected) {
    ASSERT_EQ(int(expected.size()), kResumeFrames);
    for (int i = 0; i < kResumeFrames; ++i) {
        const QImage image = decode(buffer, units[std::size_t(kResume + i)].bytes);
        ASSERT_FALSE(image.isNull()) << "frame " << kResume + i;
        int maxDiff = -1;
        EXPECT_GE(psnr(image, expected[std::size_t(i)], &maxDiff), kMinPsnr) << "frame " << kResume + i;
    }
}

class HostileStreamTest : public testing::TestWithParam<Codec> {};

}  // namespace

TEST_P(HostileStreamTest, BrokenAccessUnitsCostOneFrame) {
    const Codec codec = GetParam();
    const bool h265 = codec == Codec::H265;
    const std::vector<AccessUnit> units = loadStream(codec, 1280, 720, kFrames);
    ASSERT_EQ(int(units.size()), kFrames);
    const std::vector<QByteArray> expected = references(codec, 1280, 720, kResume, kResumeFrames);
    const QByteArray key = units.front().bytes;
    const std::vector<AccessUnit> other = loadStream(h265 ? Codec::H264 : Codec::H265, 1280, 720, kFrames);
    ASSERT_FALSE(other.empty());

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray startCodes;
    for (int i = 0; i < 2000; ++i) startCodes.append(QByteArray::fromHex("00000001"));
    QByteArray lyingHeader = key;
    for (int i = 40; i < lyingHeader.size(); i += 97) lyingHeader[i] = char(0xff);
    const Case cases[] = {
        {"random bytes", randomBytes(50000)},
        {"one byte", QByteArray(1, '\0')},
        {"start code only", QByteArray::fromHex("00000001")},
        {"start codes without NAL units", startCodes},
        {"key frame cut to 10 bytes", key.left(10)},
        {"key frame cut to a third", key.left(key.size() / 3)},
        {"key frame without its first byte", key.mid(1)},
        {"key frame with corrupted slices", lyingHeader},
        {"the other codec's key frame", other.front().bytes},
        {"an inter frame before any key frame", units[3].bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoBuffer buffer(h265, QByteArray());
        decode(buffer, units.front().bytes);
        decode(buffer, c.bytes);
        expectRecovers(buffer, units, expected);
    }
}

// Enciphered frames whose NAL table lies: the cipher comes off what lies
// inside the payload, nothing outside is touched, the next frame is good.
TEST_P(HostileStreamTest, LyingNalTables) {
    const Codec codec = GetParam();
    const bool h265 = codec == Codec::H265;
    const std::vector<AccessUnit> units = loadStream(codec, 1280, 720, kFrames);
    ASSERT_EQ(int(units.size()), kFrames);
    const std::vector<QByteArray> expected = references(codec, 1280, 720, kResume, kResumeFrames);
    ASSERT_EQ(int(expected.size()), kResumeFrames);
    const QByteArray key = randomBytes(32);

    struct Case {
        const char* name;
        std::function<void(AccessUnit&)> lie;
    };
    const Case cases[] = {
        {"no NAL units listed", [](AccessUnit& u) { u.nals.clear(); }},
        {"offset beyond the payload",
         [](AccessUnit& u) {
             u.nals.push_back({0x7ffffff0, 1000});
         }},
        {"length beyond the payload", [](AccessUnit& u) { u.nals.back().second = 0x7fffffff; }},
        {"entries out of order", [](AccessUnit& u) { std::reverse(u.nals.begin(), u.nals.end()); }},
        {"offset and length near 4 GiB",
         [](AccessUnit& u) {
             u.nals.front() = {int(0xfffffff0u), -1};
         }},
        {"negative length", [](AccessUnit& u) { u.nals.front().second = -5; }},
        {"255 entries",
         [](AccessUnit& u) {
             u.nals.resize(255, {0, 64});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture log;
        VideoBuffer buffer(h265, key);
        // Frames 0 to 4 arrive intact, then frame 5 with a lying table. (The
        // lie goes in an inter frame: the key frame also carries the encoder's
        // SEI, which the decoder keeps for the whole stream.)
        for (int i = 0; i < 5; ++i) decode(buffer, units[std::size_t(i)].bytes);
        const AccessUnit& victim = units[5];
        AccessUnit lying = victim;
        c.lie(lying);
        // The camera-side encryptor must not write outside the payload either:
        // build the frame from the true table, then put the lying one in.
        const QByteArray frame = encryptPartial(victim, key, randomBytes(8));
        QByteArray head = frame.left(8);
        head.append(char(qMin<std::size_t>(lying.nals.size(), 255)));
        for (std::size_t i = 0; i < lying.nals.size() && i < 255; ++i)
            for (quint32 v : {quint32(lying.nals[i].first), quint32(lying.nals[i].second)})
                for (int shift = 0; shift < 32; shift += 8) head.append(char((v >> shift) & 0xff));
        head.append(frame.mid(9 + 8 * int(victim.nals.size())));
        std::unique_ptr<EncodedFrame> f(EncodedFrame::create(head.constData(), head.size()));
        if (buffer.decryptFrame(f.get(), false)) buffer.decodeFrame(f.get());
        // The stream goes on, enciphered truthfully, from its next key frame.
        for (int i = 0; i < kResumeFrames; ++i) {
            const QByteArray wire = encryptPartial(units[std::size_t(kResume + i)], key, randomBytes(8));
            std::unique_ptr<EncodedFrame> good(EncodedFrame::create(wire.constData(), wire.size()));
            ASSERT_TRUE(buffer.decryptFrame(good.get(), false));
            const QImage image = buffer.decodeFrame(good.get());
            ASSERT_FALSE(image.isNull());
            int maxDiff = -1;
            EXPECT_GE(psnr(image, expected[std::size_t(i)], &maxDiff), kMinPsnr) << "frame " << kResume + i;
        }
    }
}

// A source size change on every frame: the converter follows each one and
// every picture is right.
TEST_P(HostileStreamTest, SizeChangeOnEveryFrame) {
    const Codec codec = GetParam();
    const std::vector<AccessUnit> small = loadStream(codec, 1280, 720, kFrames);
    const std::vector<AccessUnit> large = loadStream(codec, 1920, 1080, kFrames);
    ASSERT_EQ(int(small.size()), kFrames);
    ASSERT_EQ(int(large.size()), kFrames);
    const std::vector<QByteArray> expectedSmall = references(codec, 1280, 720, 0, 1);
    const std::vector<QByteArray> expectedLarge = references(codec, 1920, 1080, 0, 1);
    ASSERT_EQ(expectedSmall.size(), 1u);
    ASSERT_EQ(expectedLarge.size(), 1u);
    VideoBuffer buffer(codec == Codec::H265, QByteArray());
    const int changes = 8;
    for (int i = 0; i < changes; ++i) {
        const bool isSmall = i % 2 == 0;
        std::unique_ptr<EncodedFrame> frame(EncodedFrame::create((isSmall ? small : large).front().bytes.constData(),
                                                                 (isSmall ? small : large).front().bytes.size()));
        const QImage image = buffer.decodeFrame(frame.get());
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_EQ(frame->width, isSmall ? 1280 : 1920);
        EXPECT_EQ(frame->height, isSmall ? 720 : 1080);
        int maxDiff = -1;
        psnr(image, isSmall ? expectedSmall.front() : expectedLarge.front(), &maxDiff);
        EXPECT_EQ(maxDiff, 0) << i;
    }
    EXPECT_EQ(buffer.converterBuilds(), changes);
}

INSTANTIATE_TEST_SUITE_P(Codecs, HostileStreamTest, testing::Values(Codec::H264, Codec::H265),
                         [](const testing::TestParamInfo<Codec>& info) {
                             return std::string(info.param == Codec::H265 ? "H265" : "H264");
                         });
