#include "camera/media/frame_sink.h"
#include "camera/media/frame_info.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/camera_feed.h"
#include "lib/camera/media/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

using namespace media_test;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Fixture {
    std::vector<AccessUnit> units = loadStream(Codec::H264, kWidth, kHeight, 30);  // key frames at 0, 10, 20
    std::vector<ULOVideoFrame> captures;
    qint64 now = 1000;
    VideoBuffer buffer{false, QByteArray()};
    FrameSink sink{[this](const ULOVideoFrame& f) { captures.push_back(f); }, [this] { return now; }};

    Fixture() { sink.attach(&buffer); }

    FrameSink::Outcome feed(std::size_t i, ReceivedVideoFrame::Cipher cipher = ReceivedVideoFrame::Cipher::None) {
        ReceivedVideoFrame f;
        f.data = reinterpret_cast<const uint8_t*>(units[i].bytes.constData());
        f.size = units[i].bytes.size();
        f.keyFrame = units[i].key;
        f.timestamp = 1700000000 + quint32(i);
        f.arrivedMs = now;
        f.cipher = cipher;
        const FrameSink::Outcome outcome = sink.video(f);
        // Taken at once, as the tile does: the buffer holds ten at most.
        while (!buffer.takeFrame(last).isNull()) ++shown;
        return outcome;
    }
    // The pictures taken since the last call.
    int queued() {
        const int n = shown;
        shown = 0;
        return n;
    }
    int shown = 0;
    FrameInfo last;
};

}  // namespace

// Nothing is shown before the first key frame: the pictures before it
// would refer to pictures the decoder never had. A ciphered frame without
// the camera's key is never decoded.
TEST(FrameSink, WaitsForAKeyFrameAndDropsCipheredFramesWithoutAKey) {
    Fixture f;
    ASSERT_EQ(f.units.size(), 30u);
    ASSERT_TRUE(f.units[10].key);
    for (std::size_t i = 5; i < 10; ++i) EXPECT_EQ(f.feed(i), FrameSink::Outcome::Dropped) << i;
    EXPECT_EQ(f.feed(10, ReceivedVideoFrame::Cipher::Partial), FrameSink::Outcome::Dropped);
    EXPECT_EQ(f.feed(10), FrameSink::Outcome::Queued);
    EXPECT_EQ(f.feed(11), FrameSink::Outcome::Queued);
    EXPECT_EQ(f.queued(), 2);

    // A new play waits again, whatever the last one had.
    f.sink.attach(&f.buffer);
    EXPECT_EQ(f.feed(12), FrameSink::Outcome::Dropped);
    f.sink.attach(nullptr);
    EXPECT_EQ(f.feed(20), FrameSink::Outcome::Dropped);
}

// A tile shown again after being hidden mid-group gets a picture with the
// very next frame: the frames since the group's key frame were kept and
// catch the decoder up. Hidden before the group began, nothing was kept
// and the tile waits for the next key frame.
TEST(FrameSink, AHiddenTileShownAgainCatchesUpFromTheKeptFrames) {
    struct Case {
        const char* name;
        std::size_t hideAt;  // the first frame fed while hidden
        std::size_t showAt;  // the first frame fed shown again
        FrameSink::Outcome first;
    } cases[] = {
        {"hidden before a key frame", 8, 15, FrameSink::Outcome::Queued},
        {"hidden after the key frame", 12, 16, FrameSink::Outcome::Dropped},
        {"shown again on a key frame", 12, 20, FrameSink::Outcome::Queued},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (std::size_t i = 0; i < c.hideAt; ++i) f.feed(i);
        f.queued();
        f.buffer.setShowVideo(false);
        for (std::size_t i = c.hideAt; i < c.showAt; ++i) EXPECT_EQ(f.feed(i), FrameSink::Outcome::Dropped);
        EXPECT_EQ(f.queued(), 0);
        f.buffer.setShowVideo(true);
        EXPECT_EQ(f.feed(c.showAt), c.first);
        f.feed(20);  // a key frame shows in every case
        EXPECT_EQ(f.queued(), c.first == FrameSink::Outcome::Queued ? 2 : 1);
    }
}

// The camera's current picture for a screenshot: the next key frame shown
// is copied once, with the decoded size, and handed over.
TEST(FrameSink, CapturesTheNextKeyFrameOnRequestOnce) {
    Fixture f;
    f.feed(0);
    f.sink.requestCapture();
    for (std::size_t i = 1; i < 25; ++i) f.feed(i);
    ASSERT_EQ(f.captures.size(), 1u);
    const ULOVideoFrame captured = f.sink.captured();
    EXPECT_EQ(captured.data, f.units[10].bytes);
    EXPECT_EQ(captured.width, kWidth);
    EXPECT_EQ(captured.height, kHeight);
    EXPECT_EQ(f.captures.front().data, captured.data);
}

// Pictures carry the record of their frame; the arrival is the last time
// the driver found the network side empty, the earliest the frame can have
// come.
TEST(FrameSink, PicturesCarryTheirFramesRecord) {
    Fixture f;
    f.sink.markCaughtUp(900);
    f.now = 950;
    ASSERT_EQ(f.feed(0), FrameSink::Outcome::Queued);
    const FrameInfo& info = f.last;
    EXPECT_EQ(info.timestamp, 1700000000u);
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_EQ(info.receivedMs, 900);
}
