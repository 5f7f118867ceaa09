#include "camera/media/frame_sink.h"
#include "camera/media/clip_tap.h"
#include "camera/media/frame_info.h"
#include "camera/media/media_tap.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/camera_feed.h"
#include "lib/camera/media/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

using namespace media_test;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Fixture {
    std::vector<AccessUnit> units = loadStream(Codec::H264, kWidth, kHeight, 30);  // key frames at 0, 10, 20
    qint64 now = 1000;
    qint64 clockStep = 0;  // how far the clock moves each time the sink reads it
    VideoBuffer buffer{false, QByteArray()};
    FrameSink sink{[this] { return now += clockStep; }};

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
        while (!buffer.takeFrame(last).isNull()) {
            ++shown;
            taken.push_back(last);
        }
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
    std::vector<FrameInfo> taken;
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
// catch the decoder up, the key frame's picture first. Hidden before the
// group began, nothing was kept and the tile waits for the next key frame.
TEST(FrameSink, AHiddenTileShownAgainCatchesUpFromTheKeptFrames) {
    struct Case {
        const char* name;
        std::size_t hideAt;  // the first frame fed while hidden
        std::size_t showAt;  // the first frame fed shown again
        FrameSink::Outcome first;
        int pictures;  // from showing again to the next key frame's
    } cases[] = {
        {"hidden before a key frame", 8, 15, FrameSink::Outcome::Queued, 3},
        {"hidden after the key frame", 12, 16, FrameSink::Outcome::Dropped, 1},
        {"shown again on a key frame", 12, 20, FrameSink::Outcome::Queued, 2},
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
        EXPECT_EQ(f.queued(), c.pictures);
    }
}

// Catching up on a long group takes time beside the other tiles: the tile
// moves towards live with a picture every so often instead of staying blank,
// each picture as old as its frame's arrival, and ends on the live frame.
TEST(FrameSink, CatchingUpShowsTheKeyFrameAtOnceThenAPictureEverySoOften) {
    struct Case {
        const char* name;
        qint64 clockStep;  // how far the clock moves between two readings while catching up
        std::vector<quint32> shown;
    } cases[] = {
        {"quick decodes", 0, {10, 19}},
        {"slow decodes", 40, {10, 13, 16, 19}},
        {"very slow decodes", FrameSink::kCatchUpPictureMs, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.feed(0);
        f.buffer.setShowVideo(false);
        for (std::size_t i = 1; i < 19; ++i) {
            f.now += 40;
            f.feed(i);
        }
        f.taken.clear();
        f.buffer.setShowVideo(true);
        f.now += 40;
        f.clockStep = c.clockStep;
        ASSERT_EQ(f.feed(19), FrameSink::Outcome::Queued);
        std::vector<quint32> shown;
        for (const FrameInfo& info : f.taken) shown.push_back(info.timestamp - 1700000000u);
        EXPECT_EQ(shown, c.shown);
        ASSERT_FALSE(f.taken.empty());
        EXPECT_EQ(f.taken.front().receivedMs, 1000 + 10 * 40) << "the key frame's own arrival";
    }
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

// A thread that keeps the camera's pace a little late, never finding the
// network side empty (busy beside other cameras), is not behind live: with
// the camera's frame numbers every picture is decoded and carries about its
// real arrival. Without numbers, all the thread knows is when the side was
// last empty.
TEST(FrameSink, AThreadKeepingThePaceIsNotBehind) {
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered" : "not numbered");
        Fixture f;
        const auto feedAt = [&](int i, qint64 takenMs) {
            f.now = takenMs;
            ReceivedVideoFrame r;
            const AccessUnit& u = f.units[std::size_t(i) % f.units.size()];
            r.data = reinterpret_cast<const uint8_t*>(u.bytes.constData());
            r.size = u.bytes.size();
            r.keyFrame = u.key;
            r.arrivedMs = takenMs;
            r.index = numbered ? i : -1;
            const FrameSink::Outcome outcome = f.sink.video(r);
            while (!f.buffer.takeFrame(f.last).isNull()) {
            }
            return outcome;
        };
        int i = 0;
        // Four seconds on time: each frame found the side empty just before.
        for (; i < 100; ++i) {
            f.sink.markCaughtUp(1000 + i * 40);
            feedAt(i, 1000 + i * 40 + 2);
        }
        const qint64 lastEmpty = 1000 + (i - 1) * 40;
        // Then two seconds taken 8 ms after each frame came, never empty.
        int queued = 0;
        for (; i < 150; ++i) queued += feedAt(i, 1000 + i * 40 + 8) == FrameSink::Outcome::Queued;
        if (numbered) {
            EXPECT_EQ(queued, 50);
            EXPECT_NEAR(f.last.receivedMs, 1000 + (i - 1) * 40, 10);
        } else {
            EXPECT_EQ(f.last.receivedMs, lastEmpty);
        }
    }
}

namespace {
// What one tap was given.
struct RecordingTap : MediaTap {
    struct Video {
        QByteArray bytes;
        bool key = false;
        qint64 timeUs = 0;
    };
    void postVideo(const char* data, int size, bool keyFrame, bool h265, qint64 timeUs) override {
        EXPECT_FALSE(h265);
        videos.push_back({QByteArray(data, size), keyFrame, timeUs});
    }
    void postAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs) override {
        EXPECT_EQ(sampleRate, 8000);
        sounds.push_back(pcm);
        soundTimes.push_back(timeUs);
    }
    std::vector<Video> videos;
    std::vector<QByteArray> sounds;
    std::vector<qint64> soundTimes;
};
}  // namespace

// Taps take the plain frames whether or not the tile shows or records
// anything, each from its adding to its removal, key frames marked from the
// NAL units, with times that go forward on one clock with the sound's.
TEST(FrameSink, TapsTakeEveryPlainFrameFromTheirAddingToTheirRemoval) {
    Fixture f;
    auto clip = std::make_shared<ClipTap>();
    f.buffer.setClipTap(clip);
    f.buffer.setShowVideo(false);
    auto first = std::make_shared<RecordingTap>();
    auto second = std::make_shared<RecordingTap>();
    f.feed(0);  // nobody takes it
    clip->addTap(first);
    clip->addTap(first);  // once is enough
    for (std::size_t i = 1; i < 12; ++i) {
        if (i == 5) clip->addTap(second);
        if (i == 8) clip->removeTap(first);
        f.units[i].key = false;  // the camera's flag may be missing: the NAL units tell
        f.feed(i);
        clip->audio(QByteArray(320, char(i)), 8000, 1700000000);
    }
    ASSERT_EQ(first->videos.size(), 7u);   // 1..7
    ASSERT_EQ(second->videos.size(), 7u);  // 5..11
    for (std::size_t n = 0; n < first->videos.size(); ++n) {
        EXPECT_EQ(first->videos[n].bytes, f.units[n + 1].bytes) << n;
        EXPECT_FALSE(first->videos[n].key) << n;
    }
    EXPECT_EQ(second->videos[5].bytes, f.units[10].bytes);
    EXPECT_TRUE(second->videos[5].key);  // the second group's IDR picture
    EXPECT_FALSE(second->videos[4].key);
    ASSERT_EQ(second->sounds.size(), 7u);
    EXPECT_EQ(second->sounds[0], QByteArray(320, char(5)));
    for (std::size_t n = 1; n < second->videos.size(); ++n) {
        EXPECT_GE(second->videos[n].timeUs, second->videos[n - 1].timeUs);
        EXPECT_GE(second->soundTimes[n], second->videos[n].timeUs);
    }
    EXPECT_EQ(f.queued(), 0);  // hidden: nothing was decoded
}
