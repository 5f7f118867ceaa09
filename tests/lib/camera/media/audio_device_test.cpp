// The PCM queue between the audio decoder and the audio output, with the
// output's side played by the test (a device without a platform output).
// Run under ThreadSanitizer in CI.
#include "camera/media/audio_device.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "lib/camera/media/support/wait.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace media_test;

namespace {

std::unique_ptr<AudioDevice> startedDevice() {
    auto device =
        std::make_unique<AudioDevice>(AudioDevice::pcmFormat(8000, 16, 1), nullptr, AudioDevice::Output::None);
    EXPECT_TRUE(device->start());
    return device;
}

// Reads maxlen bytes on another thread, as the audio output does.
struct Reader {
    Reader(AudioDevice& device, qint64 maxlen) : buffer(int(maxlen), '\xee') {
        thread = std::thread([this, &device, maxlen] { result.store(device.read(buffer.data(), maxlen)); });
    }
    ~Reader() {
        if (thread.joinable()) thread.join();
    }
    bool done() const { return result.load() != kPending; }
    static constexpr qint64 kPending = -1000;
    QByteArray buffer;
    std::atomic<qint64> result{kPending};
    std::thread thread;
};

}  // namespace

// A read for 4096 bytes with 1000 queued waits (one info line) until the
// writer has queued more than 32 KiB, returns exactly 4096 bytes and leaves
// the rest of the last chunk queued for the next read.
TEST(AudioDevice, ReadsDeliverExactlyTheLengthAsked) {
    MessageCapture log;
    auto device = startedDevice();
    const QByteArray first = randomBytes(1000);
    device->write(first);
    Reader reader(*device, 4096);
    ASSERT_TRUE(eventually(
        [&] { return log.countExact(QStringLiteral("frame buffer is not enough 1000 now, needed 4096")) == 1; }));
    QByteArray all = first;
    // Below the 32 KiB wake-up mark the reader sleeps on, even with enough queued.
    for (int i = 0; i < 9; ++i) {
        const QByteArray chunk = randomBytes(3300);
        device->write(chunk);
        all += chunk;
    }
    EXPECT_EQ(device->bufferedBytes(), 30700);
    EXPECT_TRUE(staysFalse([&] { return reader.done(); }));
    const QByteArray last = randomBytes(3300);
    device->write(last);
    all += last;
    ASSERT_TRUE(eventually([&] { return reader.done(); }));
    reader.thread.join();
    EXPECT_EQ(reader.result.load(), 4096);
    EXPECT_EQ(reader.buffer, all.left(4096));
    EXPECT_EQ(log.count(QStringLiteral("frame buffer is not enough")), 1);
    EXPECT_EQ(log.typeOf(QStringLiteral("frame buffer is not enough")), int(QtInfoMsg));
    EXPECT_EQ(device->bufferedBytes(), all.size() - 4096);
    EXPECT_EQ(device->bytesAvailable(), all.size() - 4096);

    // The next reads carry on inside a chunk, across chunk ends.
    QByteArray out(5000, '\0');
    EXPECT_EQ(device->read(out.data(), 5000), 5000);
    EXPECT_EQ(out, all.mid(4096, 5000));
    EXPECT_EQ(device->read(out.data(), 0), 0);
}

// With 2,097,153 bytes queued a writer waits until a read brings the count
// below 2,097,152.
TEST(AudioDevice, WriterWaitsAboveTwoMiB) {
    auto device = startedDevice();
    device->write(QByteArray(2097153, '\1'));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        device->write(QByteArray(100, '\2'));
        written.store(true);
    });
    EXPECT_TRUE(staysFalse([&] { return written.load(); }));
    char byte = 0;
    ASSERT_EQ(device->read(&byte, 1), 1);  // 2,097,152 left: not below the mark
    EXPECT_TRUE(staysFalse([&] { return written.load(); }));
    ASSERT_EQ(device->read(&byte, 1), 1);  // 2,097,151
    ASSERT_TRUE(eventually([&] { return written.load(); }));
    writer.join();
    EXPECT_EQ(device->bufferedBytes(), 2097151 + 100);
}

// abort releases a reader and a writer that wait on each other's side; after
// it reads give -1 and writes are dropped.
TEST(AudioDevice, AbortReleasesEveryWaiter) {
    MessageCapture log;
    auto device = startedDevice();
    device->write(QByteArray(2100000, '\1'));
    Reader reader(*device, 3000000);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        device->write(QByteArray(100, '\2'));
        written.store(true);
    });
    EXPECT_TRUE(staysFalse([&] { return reader.done() || written.load(); }));
    device->abort();
    ASSERT_TRUE(eventually([&] { return reader.done() && written.load(); }));
    writer.join();
    reader.thread.join();
    EXPECT_EQ(reader.result.load(), -1);
    EXPECT_EQ(device->bufferedBytes(), 2100000);

    char byte = 0;
    EXPECT_EQ(device->read(&byte, 1), -1);
    EXPECT_EQ(log.countExact(QStringLiteral("stopped and read data again")), 1);
    EXPECT_EQ(log.typeOf(QStringLiteral("stopped and read data again")), int(QtWarningMsg));
    device->write(QByteArray(10, '\3'));
    EXPECT_EQ(device->bufferedBytes(), 2100000);
}

TEST(AudioDevice, StartAndStop) {
    MessageCapture log;
    AudioDevice device(AudioDevice::pcmFormat(16000, 16, 1), nullptr, AudioDevice::Output::None);
    EXPECT_TRUE(device.isSequential());
    // Not started: writes are dropped.
    device.write(QByteArray(10, '\1'));
    EXPECT_EQ(device.bufferedBytes(), 0);
    ASSERT_TRUE(device.start());
    EXPECT_FALSE(device.start());
    EXPECT_EQ(log.countExact(QStringLiteral("alread started")), 1);
    device.write(QByteArray(10, '\1'));
    EXPECT_EQ(device.bufferedBytes(), 10);
    char buffer[16] = {};
    // Nothing goes in through the QIODevice interface.
    EXPECT_EQ(static_cast<QIODevice&>(device).write(buffer, 16), -1);  // opened read-only
    device.stop();
    EXPECT_EQ(device.outputState(), QAudio::StoppedState);
    EXPECT_FALSE(device.isOpen());
    device.write(QByteArray(10, '\1'));
    EXPECT_EQ(device.bufferedBytes(), 10);
    // A new start begins empty.
    ASSERT_TRUE(device.start());
    EXPECT_EQ(device.bufferedBytes(), 0);
    device.write(QByteArray(40000, '\4'));
    EXPECT_EQ(device.read(buffer, 16), 16);
}
