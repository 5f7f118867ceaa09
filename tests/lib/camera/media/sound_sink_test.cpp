// The sound sink over a device whose reads the test makes: cipher removal,
// the codec rule, the 200-frame queue, stop, the end without a key and the
// PCM tap. Run under ThreadSanitizer and AddressSanitizer in CI.
#include "camera/media/sound_sink.h"
#include "camera/media/audio_device.h"
#include "camera/media/audio_frame.h"
#include "camera/media/g711.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "lib/camera/media/support/wait.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace media_test;

namespace {

constexpr quint32 kTime = 1700000000;

AudioFrame plain(quint16 codec, const QByteArray& bytes, quint32 time = kTime) {
    return AudioFrame(bytes, codec, time);
}

AudioFrame ciphered(quint16 codec, const QByteArray& bytes, const QByteArray& key, quint32 time = kTime) {
    return AudioFrame(encryptWhole(bytes, key, randomBytes(8)), codec, time, AudioFrame::Cipher::Audio);
}

std::unique_ptr<SoundSink> detachedSink(const QByteArray& key = QByteArray(), int rate = 8000) {
    SoundFormat format;
    format.sampleRate = rate;
    return std::make_unique<SoundSink>(QStringLiteral("camera-1"), format, key, nullptr, AudioDevice::Output::None);
}

}  // namespace

// Frames enciphered in the audio layout come out as the same PCM as plain
// ones; enciphered frames under 24 bytes are taken as plain; 136 is PCM and
// every other codec A-law.
TEST(SoundSink, DeciphersAndDecodes) {
    const QByteArray key = randomBytes(32);
    auto sink = detachedSink(key);
    ASSERT_TRUE(sink->start());
    AudioDevice* device = sink->device();
    ASSERT_TRUE(eventually([&] { return device->outputState() != QAudio::StoppedState; }));

    QByteArray expected;
    for (int i = 0; i < 120; ++i) {
        const QByteArray alaw = randomBytes(160);
        sink->post(ciphered(138, alaw, key));
        expected += G711::decodeAudio(138, alaw);
    }
    const QByteArray shortFrame = randomBytes(23);
    sink->post(AudioFrame(shortFrame, 140, kTime, AudioFrame::Cipher::Audio));
    expected += G711::decodeAudio(140, shortFrame);
    const QByteArray pcm = randomBytes(640);
    sink->post(ciphered(AudioFrame::kCodecPcm, pcm, key));
    expected += pcm;
    const QByteArray pcm16 = randomBytes(16);  // 24 bytes once enciphered
    sink->post(ciphered(AudioFrame::kCodecPcm, pcm16, key));
    expected += pcm16;
    const QByteArray plainAlaw = randomBytes(160);  // the NESK way: no cipher
    sink->post(plain(138, plainAlaw));
    expected += G711::decodeAudio(138, plainAlaw);

    ASSERT_GT(expected.size(), 32768);
    QByteArray out(expected.size(), '\0');
    ASSERT_EQ(device->read(out.data(), out.size()), expected.size());
    EXPECT_EQ(out, expected);
    sink->stop();
    EXPECT_FALSE(sink->isActive());
    EXPECT_EQ(sink->device(), nullptr);  // the output went with the stop
}

// Without a session key the sink stops decoding at its first enciphered
// frame and takes no more.
TEST(SoundSink, EndsAtTheFirstEncipheredFrameWithoutKey) {
    MessageCapture log;
    auto sink = detachedSink();
    ASSERT_TRUE(sink->start());
    sink->post(AudioFrame(randomBytes(160), 138, kTime, AudioFrame::Cipher::Audio));
    ASSERT_TRUE(eventually([&] { return sink->device()->outputState() == QAudio::StoppedState; }));
    EXPECT_EQ(log.countExact(QStringLiteral("no stream key, audio decoding ends")), 1);
    sink->post(plain(138, randomBytes(160)));
    EXPECT_EQ(sink->queuedFrames(), 0u);
    EXPECT_EQ(sink->device()->bufferedBytes(), 0);
    sink->stop();
}

// A post never waits: with the output stalled (its 2 MiB full, the worker
// stuck writing) 200 frames queue up and later ones are dropped, with one
// log line. Stopping then returns at once, and what was queued still reaches
// the clip.
TEST(SoundSink, AStalledOutputDropsFramesAndStopsAtOnce) {
    MessageCapture log;
    auto sink = detachedSink();
    std::atomic<int> tapped{0};
    sink->setPcmTap([&](const QByteArray&, int, quint32) { tapped.fetch_add(1); });
    ASSERT_TRUE(sink->start());
    const QByteArray big = randomBytes(65536);
    for (int i = 0; i < 33; ++i) sink->post(plain(AudioFrame::kCodecPcm, big));
    ASSERT_TRUE(eventually([&] { return sink->device()->bufferedBytes() > AudioDevice::kHighWaterBytes; }));
    // The worker takes the next frame, taps it and waits writing it.
    sink->post(plain(138, randomBytes(160)));
    ASSERT_TRUE(eventually([&] { return tapped.load() == 34; }));

    std::atomic<int> posted{0};
    std::thread producer([&] {
        for (int i = 0; i < 400; ++i) {
            sink->post(plain(138, randomBytes(160)));
            posted.fetch_add(1);
        }
    });
    producer.join();  // never held up
    EXPECT_EQ(posted.load(), 400);
    EXPECT_EQ(sink->queuedFrames(), SoundSink::kMaxFrames);
    EXPECT_EQ(log.count(QStringLiteral("sound frames wait to be played, later ones are dropped")), 1);

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        sink->stop();
        stopped.store(true);
    });
    EXPECT_TRUE(eventually([&] { return stopped.load(); }, 3000));
    stopper.join();
    // The frames queued at the stop went to the taps, not to the output.
    EXPECT_EQ(tapped.load(), 34 + int(SoundSink::kMaxFrames));
    EXPECT_EQ(sink->queuedFrames(), 0u);
}

// The second tap gets every frame's PCM with the sink's rate and the
// frame's capture time, on the sink's own thread; unset, it gets nothing.
TEST(SoundSink, PcmTapGetsThePcmOnTheSinksThread) {
    const QByteArray key = randomBytes(32);
    auto sink = detachedSink(key, 16000);
    struct Got {
        QByteArray pcm;
        int rate;
        quint32 time;
        QString thread;
    };
    std::mutex mutex;
    std::vector<Got> got;
    sink->setPcmTap([&](const QByteArray& pcm, int rate, quint32 time) {
        std::lock_guard<std::mutex> lock(mutex);
        got.push_back({pcm, rate, time, QThread::currentThread()->objectName()});
    });
    ASSERT_TRUE(sink->start());
    const QByteArray alaw = randomBytes(320);
    sink->post(ciphered(138, alaw, key, kTime + 3));
    ASSERT_TRUE(eventually([&] { return sink->device()->bufferedBytes() == alaw.size() * 2; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].pcm, G711::decodeAudio(138, alaw));
        EXPECT_EQ(got[0].rate, 16000);
        EXPECT_EQ(got[0].time, kTime + 3);
        EXPECT_EQ(got[0].thread, QStringLiteral("SoundSink"));
    }
    sink->setPcmTap(nullptr);
    sink->post(plain(138, alaw));
    ASSERT_TRUE(eventually([&] { return sink->device()->bufferedBytes() == alaw.size() * 4; }));
    sink->stop();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(got.size(), 1u);
}

// Start and stop rules: a second start or a stop when stopped is refused
// with its log line; frames posted while stopped are dropped; the sink
// starts again after a stop.
TEST(SoundSink, StartAndStopRules) {
    MessageCapture log;
    auto sink = detachedSink(randomBytes(32));
    EXPECT_FALSE(sink->isActive());
    sink->stop();
    EXPECT_EQ(log.countExact(QStringLiteral("cannot stop audio again for not started!")), 1);
    sink->post(plain(138, randomBytes(160)));
    EXPECT_EQ(log.countExact(QStringLiteral("ignore frame for decode thread not created yet.")), 1);
    EXPECT_EQ(sink->queuedFrames(), 0u);

    EXPECT_TRUE(sink->start());
    EXPECT_TRUE(sink->isActive());
    EXPECT_FALSE(sink->start());
    EXPECT_EQ(log.countExact(QStringLiteral("cannot start audio again for status not ready!")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("camera camera-1: audio started at 8000 Hz")));
    sink->stop();
    EXPECT_FALSE(sink->isActive());
    EXPECT_TRUE(log.contains(QStringLiteral("camera camera-1: audio stopped")));
    EXPECT_TRUE(sink->start());
    sink->post(plain(138, randomBytes(160)));
    ASSERT_TRUE(eventually([&] { return sink->device()->bufferedBytes() == 320; }));
    sink->stop();
    EXPECT_EQ(log.count(QStringLiteral("cannot start audio again")), 1);
}

// Start and stop many times with two producers (a session's video and audio
// receive threads) running throughout; nothing reads the output, which
// fills up in the longer rounds.
TEST(SoundSink, StartAndStopInALoop) {
    const QByteArray key = randomBytes(32);
    auto sink = detachedSink(key);
    std::atomic<bool> done{false};
    auto feed = [&] {
        while (!done.load()) {
            if (sink->isActive())
                sink->post(ciphered(138, randomBytes(160), key));
            else
                QThread::usleep(200);
        }
    };
    std::thread video(feed);
    std::thread audio(feed);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(sink->start());
        QThread::msleep(round % 4 * 5);
        sink->stop();
    }
    done.store(true);
    video.join();
    audio.join();
}
