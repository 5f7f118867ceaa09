// The image queue between the receive thread and the GUI thread, and the
// received-byte rate. Run under ThreadSanitizer in CI.
#include "camera/media/byte_rate_meter.h"
#include "camera/media/video_buffer.h"
#include "lib/camera/media/support/camera_feed.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "lib/camera/media/support/wait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace media_test;

namespace {

QImage numbered(int n) {
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(QColor(n % 256, 0, 0));
    return image;
}

FrameInfo infoFor(int n) {
    FrameInfo info;
    info.timestamp = quint32(1000 + n);
    info.flag = n % 2 == 0;
    info.width = 1280;
    info.height = 720;
    return info;
}

}  // namespace

TEST(VideoBufferQueue, EmptyQueueLeavesTheRecordAlone) {
    VideoBuffer buffer(false, QByteArray());
    FrameInfo info = infoFor(42);
    EXPECT_TRUE(buffer.takeFrame(info).isNull());
    EXPECT_EQ(info.timestamp, 1042u);
    EXPECT_EQ(info.width, 1280);
}

// Ten images wait, the eleventh push blocks; each take lets exactly one more
// in; after stop the producer never waits again. Images come out in order.
TEST(VideoBufferQueue, ProducerBlocksAtTenImages) {
    VideoBuffer buffer(false, QByteArray());
    std::atomic<int> pushed{0};
    std::atomic<bool> goOn{true};
    std::thread producer([&] {
        for (int n = 0; n < 30 && goOn.load(); ++n) {
            buffer.pushFrame(numbered(n), infoFor(n));
            pushed.fetch_add(1);
        }
    });
    ASSERT_TRUE(eventually([&] { return pushed.load() == 10; }));
    EXPECT_TRUE(staysFalse([&] { return pushed.load() > 10; }));

    FrameInfo info;
    QImage image = buffer.takeFrame(info);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(info.timestamp, 1000u);
    EXPECT_EQ(image.pixelColor(0, 0).red(), 0);
    ASSERT_TRUE(eventually([&] { return pushed.load() == 11; }));
    EXPECT_TRUE(staysFalse([&] { return pushed.load() > 11; }));

    buffer.stop();
    producer.join();
    EXPECT_EQ(pushed.load(), 30);
    // After stop a push appends without waiting.
    buffer.pushFrame(numbered(30), infoFor(30));
    for (int n = 1; n <= 30; ++n) {
        image = buffer.takeFrame(info);
        ASSERT_FALSE(image.isNull()) << n;
        EXPECT_EQ(info.timestamp, quint32(1000 + n));
        EXPECT_EQ(image.pixelColor(0, 0).red(), n % 256);
    }
    EXPECT_TRUE(buffer.takeFrame(info).isNull());
    goOn.store(false);
}

TEST(VideoBufferQueue, StopReleasesEveryWaitingProducer) {
    VideoBuffer buffer(false, QByteArray());
    for (int n = 0; n < VideoBuffer::kMaxQueued; ++n) buffer.pushFrame(numbered(n), infoFor(n));
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back([&, p] {
            buffer.pushFrame(numbered(100 + p), infoFor(100 + p));
            done.fetch_add(1);
        });
    EXPECT_TRUE(staysFalse([&] { return done.load() > 0; }));
    buffer.stop();
    for (std::thread& t : producers) t.join();
    EXPECT_EQ(done.load(), 3);
}

// A receive thread decoding a real stream while the GUI thread takes images
// at its own pace, stopped at a random point, many times over.
TEST(VideoBufferQueue, StartAndStopWhileDecoding) {
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 1280, 720, 20);
    ASSERT_EQ(units.size(), 20u);
    const QByteArray key = randomBytes(32);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto buffer = std::make_unique<VideoBuffer>(false, key);
        std::atomic<bool> finished{false};
        FeedResult fed;
        std::thread receiver([&] {
            fed = feedUnits(*buffer, units, round % 2 ? Layout::Partial : Layout::Plain, key, false);
            finished.store(true);
        });
        int taken = 0;
        FrameInfo info;
        const int stopAfter = round * 2;  // 0: stop before taking anything
        while (taken < stopAfter && !finished.load()) {
            if (!buffer->takeFrame(info).isNull())
                ++taken;
            else
                QThread::msleep(1);
            (void)buffer->bytesPerSecond();
        }
        buffer->stop();
        receiver.join();
        EXPECT_EQ(fed.queued, 20);
        buffer.reset();
    }
}

// Rate slots of 100 ms over 5 s, on an explicit clock.
TEST(ByteRateMeter, SlotsAgeOutAfterFiveSeconds) {
    struct Step {
        qint64 at;    // ms
        qint32 add;   // bytes added at that time (0: none)
        qint32 rate;  // bytes per second read at that time
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"1000 bytes read back as 200 until the slot ages out",
         {{0, 1000, 200}, {99, 0, 200}, {2500, 0, 200}, {4999, 0, 200}, {5000, 0, 0}}},
        {"silence of 10 s", {{0, 500, 100}, {10000, 0, 0}, {20000, 0, 0}}},
        {"slots add up",
         {{0, 1000, 200}, {100, 1000, 400}, {250, 3000, 1000}, {5099, 0, 800}, {5199, 0, 600}, {5200, 0, 0}}},
        {"a clock that goes back counts nothing", {{1000, 1000, 200}, {500, 5000, 200}, {1000, 0, 200}}},
        {"exactly 50 slots clear everything", {{0, 700, 140}, {4950, 0, 140}, {9950, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteRateMeter meter(0);
        for (const Step& s : c.steps) {
            if (s.add) meter.addBytes(s.add, s.at);
            EXPECT_EQ(meter.bytesPerSecond(s.at), s.rate) << "at " << s.at;
        }
    }
}

TEST(ByteRateMeter, CountsFromTwoThreads) {
    VideoBuffer buffer(false, QByteArray());
    std::thread receiver([&] {
        for (int i = 0; i < 10000; ++i) buffer.addBytes(1);
    });
    qint32 last = 0;
    for (int i = 0; i < 1000; ++i) last = qMax(last, buffer.bytesPerSecond());
    receiver.join();
    // Everything was counted within the last 5 seconds on any machine that
    // finishes this loop in time; on a stalled one some slots may have aged.
    EXPECT_LE(last, 2000);
    EXPECT_LE(buffer.bytesPerSecond(), 2000);
}
