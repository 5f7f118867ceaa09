// Real H.264 and H.265 streams from libx264 and libx265, plain and enciphered
// by a camera-side encryptor in each layout, decoded by the client and
// compared with ffmpeg's own decode and area-averaging scale of the same streams:
// both use libswscale with the same flags, so the pictures must be identical.
#include "camera/media/encoded_frame.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/camera_feed.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <memory>
#include <thread>

using namespace media_test;

namespace {

constexpr int kFrames = 20;

struct Segment {
    int width;
    int height;
};
const Segment kSegments[] = {{1280, 720}, {1920, 1080}};

struct StreamCase {
    Codec codec;
    Layout layout;
};

std::string caseName(const testing::TestParamInfo<StreamCase>& info) {
    return std::string(info.param.codec == Codec::H265 ? "H265" : "H264") + "_" + layoutName(info.param.layout);
}

class VideoStreamTest : public testing::TestWithParam<StreamCase> {};

}  // namespace

// 1280x720 then 1920x1080 in one session, no size asked for: every picture
// comes out as an RGB32 image of the camera's size equal to ffmpeg's,
// whatever the cipher layout.
TEST_P(VideoStreamTest, DecodesLikeFfmpeg) {
    const StreamCase c = GetParam();
    const bool h265 = c.codec == Codec::H265;
    std::vector<AccessUnit> units;
    std::vector<QString> paths;
    for (const Segment& s : kSegments) {
        const std::vector<AccessUnit> part = loadStream(c.codec, s.width, s.height, kFrames);
        ASSERT_EQ(int(part.size()), kFrames) << s.width << "x" << s.height;
        ASSERT_TRUE(part.front().key);
        units.insert(units.end(), part.begin(), part.end());
        paths.push_back(ensureStream(c.codec, s.width, s.height, kFrames));
    }

    const QByteArray key = c.layout == Layout::Plain ? QByteArray() : randomBytes(32);
    VideoBuffer buffer(h265, key);
    buffer.setFullEncrypt(c.layout == Layout::Whole);

    // The receive thread decodes while this (GUI) thread takes the images.
    FeedResult fed;
    std::thread receiver([&] { fed = feedUnits(buffer, units, c.layout, key, h265); });

    int index = 0;
    for (std::size_t seg = 0; seg < paths.size(); ++seg) {
        ReferenceDecoder reference(paths[seg], kSegments[seg].width, kSegments[seg].height);
        for (int i = 0; i < kFrames; ++i, ++index) {
            QByteArray expected;
            ASSERT_TRUE(reference.next(expected)) << "ffmpeg reference frame " << i;
            FrameInfo info;
            QImage image;
            const QDeadlineTimer deadline(60000);
            while ((image = buffer.takeFrame(info)).isNull() && !deadline.hasExpired()) QThread::msleep(2);
            ASSERT_FALSE(image.isNull()) << "no image " << index;
            EXPECT_EQ(image.format(), QImage::Format_RGB32);
            EXPECT_EQ(image.size(), QSize(kSegments[seg].width, kSegments[seg].height));
            EXPECT_EQ(info.width, kSegments[seg].width);
            EXPECT_EQ(info.height, kSegments[seg].height);
            EXPECT_EQ(info.timestamp, 1700000000u + quint32(index));
            EXPECT_EQ(info.flag, i % 10 == 0);
            int maxDiff = 0;
            const double db = psnr(image, expected, &maxDiff);
            // The same scaler with the same flags: the pictures are identical.
            EXPECT_EQ(maxDiff, 0) << "frame " << index << ", PSNR " << db << " dB";
        }
    }
    receiver.join();
    EXPECT_EQ(fed.queued, 2 * kFrames);
    FrameInfo untouched;
    untouched.timestamp = 7;
    EXPECT_TRUE(buffer.takeFrame(untouched).isNull());
    EXPECT_EQ(untouched.timestamp, 7u);
    // One size change, one rebuild of the converter.
    EXPECT_EQ(buffer.converterBuilds(), 2);
}

INSTANTIATE_TEST_SUITE_P(Streams, VideoStreamTest,
                         testing::Values(StreamCase{Codec::H264, Layout::Plain},
                                         StreamCase{Codec::H264, Layout::Partial},
                                         StreamCase{Codec::H264, Layout::Whole}, StreamCase{Codec::H265, Layout::Plain},
                                         StreamCase{Codec::H265, Layout::Partial},
                                         StreamCase{Codec::H265, Layout::Whole}),
                         caseName);

// The tile's size: a 1920x1080 stream asked for at 640x360 comes out at that
// size, like ffmpeg's area scale to it; an area larger than the picture
// (a zoomed tile, a small camera in full screen) never enlarges it; a new
// size re-targets the converter once.
TEST(VideoBufferSize, ConvertsToTheAreaSizeAndNeverLarger) {
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 1920, 1080, kFrames);
    ASSERT_GE(units.size(), 3u);
    const QString path = ensureStream(Codec::H264, 1920, 1080, kFrames);
    VideoBuffer buffer(false, QByteArray());
    struct Step {
        QSize asked;
        QSize out;
    };
    const Step steps[] = {{{640, 360}, {640, 360}}, {{640, 360}, {640, 360}}, {{10331, 5811}, {1920, 1080}}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        buffer.setVideoFrameSize(steps[i].asked.width(), steps[i].asked.height());
        std::unique_ptr<EncodedFrame> frame(EncodedFrame::create(units[i].bytes.constData(), units[i].bytes.size()));
        const QImage image = buffer.decodeFrame(frame.get());
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(image.size(), steps[i].out);
        ReferenceDecoder reference(path, steps[i].out.width(), steps[i].out.height());
        QByteArray expected;
        for (std::size_t k = 0; k <= i; ++k) ASSERT_TRUE(reference.next(expected));
        int maxDiff = 0;
        const double db = psnr(image, expected, &maxDiff);
        // A reduction to half or less is low-passed by 2x2 averages before
        // the bilinear step, so the pictures are close to ffmpeg's, not equal.
        EXPECT_GT(db, steps[i].out == QSize(1920, 1080) ? 99.0 : 30.0) << "max difference " << maxDiff;
    }
    EXPECT_EQ(buffer.converterBuilds(), 2);
    EXPECT_EQ(VideoBuffer::outputSize(1280, 720, 0, 0), QSize(1280, 720));
    EXPECT_EQ(VideoBuffer::outputSize(1280, 720, 1920, 500), QSize(1280, 500));
}

// Tile sizes are whatever the window makes them: odd sizes, sizes that are
// not halves of the picture, several halvings (a 3x3 grid), each converted
// within its buffers (the sanitizer run checks the scaler's vector writes)
// and close to ffmpeg's own scaling of the same picture.
TEST(VideoBufferSize, ConvertsToAnyTileSize) {
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 1920, 1080, kFrames);
    ASSERT_FALSE(units.empty());
    const QString path = ensureStream(Codec::H264, 1920, 1080, kFrames);
    const QSize sizes[] = {{601, 339}, {427, 240}, {333, 187}, {960, 540}, {1919, 1079}, {2, 2}, {1, 1}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        VideoBuffer buffer(false, QByteArray());
        buffer.setVideoFrameSize(size.width(), size.height());
        std::unique_ptr<EncodedFrame> frame(
            EncodedFrame::create(units.front().bytes.constData(), units.front().bytes.size()));
        const QImage image = buffer.decodeFrame(frame.get());
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        if (size.width() < 16) continue;
        ReferenceDecoder reference(path, size.width(), size.height());
        QByteArray expected;
        ASSERT_TRUE(reference.next(expected));
        EXPECT_GT(psnr(image, expected), 25.0);
    }
}
