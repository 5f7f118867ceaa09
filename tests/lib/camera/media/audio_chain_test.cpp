// The decode stages of both audio chains over a device whose reads the test
// makes: cipher removal, the codec rule, the 200-frame queue, stop and the
// end of a chain. Run under ThreadSanitizer in CI.
#include "camera/media/audio_decode_thread.h"
#include "camera/media/audio_device.h"
#include "camera/media/audio_frame.h"
#include "camera/media/g711.h"
#include "camera/media/play_audio_thread.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "lib/camera/media/support/wait.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace media_test;

namespace {

AudioFrame* frame(quint16 codec, const QByteArray& bytes) {
    auto* f = new AudioFrame(bytes, codec, 1700000000);
    return f;
}

std::unique_ptr<AudioDevice> detachedDevice(int rate = 8000) {
    return std::make_unique<AudioDevice>(AudioDevice::pcmFormat(rate, 16, 1), nullptr, AudioDevice::Output::None);
}

}  // namespace

// Frames enciphered in the audio layout come out as the same PCM as the
// plain frames; frames under 24 bytes are taken as plain; 136 is PCM.
TEST(AudioDecodeThread, DeciphersAndDecodes) {
    const QByteArray key = randomBytes(32);
    auto device = detachedDevice();
    AudioDecodeThread decoder(device.get(), key);
    decoder.start();
    ASSERT_TRUE(eventually([&] { return device->outputState() != QAudio::StoppedState; }));

    QByteArray expected;
    for (int i = 0; i < 120; ++i) {
        const QByteArray alaw = randomBytes(160);
        decoder.pushFrame(frame(138, encryptWhole(alaw, key, randomBytes(8))));
        expected += G711::decodeAudio(138, alaw);
    }
    const QByteArray shortFrame = randomBytes(23);  // plain
    decoder.pushFrame(frame(140, shortFrame));
    expected += G711::decodeAudio(140, shortFrame);
    const QByteArray pcm = randomBytes(640);
    decoder.pushFrame(frame(AudioFrame::kCodecPcm, encryptWhole(pcm, key, randomBytes(8))));
    expected += pcm;
    const QByteArray pcm16 = randomBytes(16);  // 24 bytes once enciphered
    decoder.pushFrame(frame(AudioFrame::kCodecPcm, encryptWhole(pcm16, key, randomBytes(8))));
    expected += pcm16;

    ASSERT_GT(expected.size(), 32768);
    QByteArray out(expected.size(), '\0');
    ASSERT_EQ(device->read(out.data(), out.size()), expected.size());
    EXPECT_EQ(out, expected);
    decoder.stop();
    decoder.join();
    EXPECT_EQ(device->outputState(), QAudio::StoppedState);
}

// Without a session key the chain ends at its first frame.
TEST(AudioDecodeThread, EndsAtTheFirstFrameWithoutKey) {
    auto device = detachedDevice();
    AudioDecodeThread decoder(device.get(), QByteArray());
    decoder.start();
    decoder.pushFrame(frame(138, randomBytes(160)));
    ASSERT_TRUE(eventually([&] { return decoder.isFinished(); }));
    decoder.join();
    EXPECT_EQ(device->bufferedBytes(), 0);
    EXPECT_EQ(device->outputState(), QAudio::StoppedState);
}

// The producer waits while 200 frames are queued (the decoder being stuck on
// a full device), moves on when the output reads, and never waits after stop.
TEST(AudioDecodeThread, ProducerWaitsAtTwoHundredFrames) {
    const QByteArray key = randomBytes(32);
    auto device = detachedDevice();
    AudioDecodeThread decoder(device.get(), key);
    decoder.start();
    ASSERT_TRUE(eventually([&] { return device->outputState() != QAudio::StoppedState; }));
    // Fill the device above 2 MiB: the decoder blocks writing the next frame.
    const QByteArray big = randomBytes(65536);
    for (int i = 0; i < 33; ++i) decoder.pushFrame(frame(AudioFrame::kCodecPcm, big));
    ASSERT_TRUE(eventually([&] { return device->bufferedBytes() > AudioDevice::kHighWaterBytes; }));

    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < 400; ++i) {
            decoder.pushFrame(frame(138, randomBytes(160)));
            pushed.fetch_add(1);
        }
    });
    // One frame in the decoder's hands, 200 queued, the producer waits.
    ASSERT_TRUE(
        eventually([&] { return decoder.queuedFrames() == AudioDecodeThread::kMaxFrames && pushed.load() == 201; }));
    const int before = pushed.load();
    EXPECT_TRUE(staysFalse([&] { return pushed.load() != before; }));
    EXPECT_EQ(decoder.queuedFrames(), AudioDecodeThread::kMaxFrames);

    // The output takes 1 MiB: the decoder writes on and the producer follows.
    QByteArray sink(1 << 20, '\0');
    ASSERT_EQ(device->read(sink.data(), sink.size()), sink.size());
    ASSERT_TRUE(eventually([&] { return pushed.load() > before; }));

    decoder.stop();
    producer.join();
    EXPECT_EQ(pushed.load(), 400);
    decoder.join();
}

// Stopped, a PlayAudioThread plays what is still queued, then stops its
// device and ends by itself.
TEST(PlayAudioThread, DrainsItsQueueAfterStop) {
    PlayAudioThread player(AudioDevice::pcmFormat(8000, 16, 1), nullptr, false);
    player.start();
    QByteArray expected;
    for (int i = 0; i < 150; ++i) {
        const QByteArray alaw = randomBytes(160);
        player.pushFrame(frame(140, alaw));
        expected += G711::decodeAudio(140, alaw);
    }
    player.stop();
    ASSERT_TRUE(eventually([&] { return player.isFinished(); }));
    player.join();
    EXPECT_EQ(player.device()->bufferedBytes(), expected.size());
    EXPECT_EQ(player.device()->outputState(), QAudio::StoppedState);
    // Pushing into an ended thread does not block; the frame is freed with it.
    player.pushFrame(frame(140, randomBytes(160)));
}

TEST(PlayAudioThread, ProducerWaitsAtTwoHundredFramesUntilStop) {
    PlayAudioThread player(AudioDevice::pcmFormat(8000, 16, 1), nullptr, false);
    player.start();
    // Fill the device above 2 MiB: the thread blocks writing the next frame.
    const QByteArray big = randomBytes(65536);
    for (int i = 0; i < 33; ++i) player.pushFrame(frame(AudioFrame::kCodecPcm, big));
    ASSERT_TRUE(eventually([&] { return player.device()->bufferedBytes() > AudioDevice::kHighWaterBytes; }));
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < 300; ++i) {
            player.pushFrame(frame(140, randomBytes(160)));
            pushed.fetch_add(1);
        }
    });
    // One frame in the thread's hands, 200 queued, the producer waits.
    ASSERT_TRUE(
        eventually([&] { return player.queuedFrames() == PlayAudioThread::kMaxFrames && pushed.load() == 201; }));
    EXPECT_TRUE(staysFalse([&] { return pushed.load() != 201; }));
    // stop releases the producer; the thread stays stuck writing into the
    // full device until the device is aborted, which its destructor does.
    player.stop();
    producer.join();
    EXPECT_EQ(pushed.load(), 300);
}

// Start and stop many times with a producer running throughout.
TEST(AudioDecodeThread, StartAndStopInALoop) {
    const QByteArray key = randomBytes(32);
    for (int round = 0; round < 20; ++round) {
        auto device = detachedDevice();
        auto decoder = std::make_unique<AudioDecodeThread>(device.get(), key);
        decoder->start();
        std::atomic<bool> stop{false};
        std::thread producer([&] {
            while (!stop.load()) decoder->pushFrame(frame(138, randomBytes(160)));
        });
        std::thread output([&] {
            QByteArray buffer(640, '\0');
            while (device->read(buffer.data(), buffer.size()) > 0) {
            }
        });
        QThread::msleep(round % 4);
        decoder->stop();
        decoder->join();
        stop.store(true);
        producer.join();
        output.join();
        decoder.reset();
        device.reset();
    }
}
