// Sound through a real PulseAudio sink: a private daemon with a null sink is
// started for the test, Qt Multimedia's PulseAudio backend plays into it, and
// the sink's monitor is recorded and checked for the tone's frequency and
// level and for gaps. Also the AudioPlayer's start and stop rules.
#include "camera/media/audio_device.h"
#include "camera/media/audio_frame.h"
#include "camera/media/audio_player.h"
#include "camera/media/play_audio_thread.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "lib/camera/media/support/pulse_server.h"
#include "lib/camera/media/support/wait.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <QAudioDeviceInfo>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

using namespace media_test;

namespace {

constexpr double kAmplitude = 8000;
constexpr int kFrameMs = 20;

AudioFrame* frame(quint16 codec, const QByteArray& bytes) {
    return new AudioFrame(bytes, codec, 1700000000);
}

// Splits bytes into frames of n bytes.
std::vector<QByteArray> split(const QByteArray& bytes, int n) {
    std::vector<QByteArray> out;
    for (int i = 0; i < bytes.size(); i += n) out.push_back(bytes.mid(i, n));
    return out;
}

class AudioPlaybackTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new PulseServer;
        QString error;
        started_ = server_->start(&error);
        error_ = error.toStdString();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << error_;
        ASSERT_FALSE(QAudioDeviceInfo::defaultOutputDevice().isNull()) << "Qt Multimedia sees no PulseAudio sink";
    }

    // Records the sink while play() runs, until a tone of at least
    // minSeconds has been followed by silence, and returns its analysis.
    static ToneReport record(int rate, double minSeconds, const std::function<void()>& play,
                             const std::function<void()>& finish) {
        MonitorRecorder recorder(rate);
        QString error;
        EXPECT_TRUE(recorder.start(&error)) << error.toStdString();
        play();
        ToneReport report;
        eventually(
            [&] {
                const QByteArray samples = recorder.samples();
                report = analyseTone(samples, rate, kAmplitude / 10);
                // The tone is done once it is long enough and 300 ms of silence follow it.
                const ToneReport tail = analyseTone(samples.right(int(rate * 0.3) * 2), rate, kAmplitude / 10);
                return report.found && report.activeSeconds >= minSeconds && !tail.found;
            },
            60000);
        finish();
        recorder.stop();
        return analyseTone(recorder.samples(), rate, kAmplitude / 10);
    }

    static void expectTone(const ToneReport& r, double frequency, double minSeconds) {
        ASSERT_TRUE(r.found) << "no sound reached the sink";
        std::fprintf(stderr, "recorded tone: %.3f s, %.2f Hz, RMS %.1f, longest gap %.1f ms\n", r.activeSeconds,
                     r.frequency, r.rms, r.longestGapMs);
        EXPECT_GE(r.activeSeconds, minSeconds);
        EXPECT_NEAR(r.frequency, frequency, frequency * 0.01);
        EXPECT_NEAR(r.rms, kAmplitude / std::sqrt(2.0), kAmplitude / std::sqrt(2.0) * 0.12);  // about +-1 dB
        EXPECT_LE(r.longestGapMs, kFrameMs) << "a gap in the sound";
    }

    static PulseServer* server_;
    static bool started_;
    static std::string error_;
};

PulseServer* AudioPlaybackTest::server_ = nullptr;
bool AudioPlaybackTest::started_ = false;
std::string AudioPlaybackTest::error_;

}  // namespace

// The analysis itself finds a hole in a tone, its frequency and its level.
TEST(ToneAnalysis, FindsGapsFrequencyAndLevel) {
    const int rate = 16000;
    QByteArray tone = sinePcm(rate, 500, 1.0, kAmplitude);
    const ToneReport whole = analyseTone(tone, rate, kAmplitude / 10);
    EXPECT_EQ(whole.longestGapMs, 0);
    EXPECT_NEAR(whole.frequency, 500, 1);
    EXPECT_NEAR(whole.rms, kAmplitude / std::sqrt(2.0), 10);
    tone.replace(rate, int(rate * 0.04) * 2, QByteArray(int(rate * 0.04) * 2, '\0'));  // 40 ms of silence at 0.5 s
    const ToneReport r = analyseTone(QByteArray(rate, '\0') + tone + QByteArray(rate, '\0'), rate, kAmplitude / 10);
    ASSERT_TRUE(r.found);
    EXPECT_NEAR(r.activeSeconds, 1.0, 0.01);
    EXPECT_GE(r.longestGapMs, 30);
    EXPECT_LE(r.longestGapMs, 40);
    EXPECT_FALSE(analyseTone(QByteArray(rate * 2, '\0'), rate, kAmplitude / 10).found);
}

// The ThroughTek chain: a 440 Hz tone as G.711 A-law frames of 20 ms at
// 8000 Hz, enciphered in the audio layout, through AudioPlayer. The same tone
// as plain frames through PlayAudioThread sounds the same.
TEST_F(AudioPlaybackTest, AlawToneThroughTheAudioPlayerAndPlain) {
    const int rate = 8000;
    const double seconds = 2.0;
    const QByteArray alaw = alawFromPcm(sinePcm(rate, 440, seconds, kAmplitude), rate);
    ASSERT_EQ(alaw.size(), int(rate * seconds));
    const std::vector<QByteArray> frames = split(alaw, rate * kFrameMs / 1000);

    const QByteArray key = randomBytes(32);
    AudioPlayer player(QStringLiteral("camera-1"), key, rate);
    const ToneReport ciphered = record(
        rate, seconds - 0.1,
        [&] {
            player.start();
            ASSERT_TRUE(eventually([&] { return player.status() == AudioPlayer::Started; }));
            for (const QByteArray& f : frames) player.pushFrame(frame(138, encryptWhole(f, key, randomBytes(8))));
        },
        [&] { player.stop(); });
    expectTone(ciphered, 440, seconds - 0.1);
    EXPECT_EQ(player.status(), AudioPlayer::Ready);

    std::unique_ptr<PlayAudioThread> nesk;
    const ToneReport plain = record(
        rate, seconds - 0.1,
        [&] {
            nesk = std::make_unique<PlayAudioThread>(rate);
            nesk->start();
            for (const QByteArray& f : frames) nesk->pushFrame(frame(138, f));
        },
        [&] {
            nesk->stop();
            nesk.reset();
        });
    expectTone(plain, 440, seconds - 0.1);
    EXPECT_NEAR(plain.rms, ciphered.rms, ciphered.rms * 0.05);
    EXPECT_NEAR(plain.frequency, ciphered.frequency, 2);
    EXPECT_NEAR(plain.activeSeconds, ciphered.activeSeconds, 0.1);
}

// The NESK chain with 16-bit PCM frames (codec 136): 1000 Hz at 16000 Hz.
TEST_F(AudioPlaybackTest, PcmToneThroughPlayAudioThread) {
    const int rate = 16000;
    const double seconds = 2.0;
    const std::vector<QByteArray> frames = split(sinePcm(rate, 1000, seconds, kAmplitude), rate * kFrameMs / 1000 * 2);
    std::unique_ptr<PlayAudioThread> nesk;
    const ToneReport r = record(
        rate, seconds - 0.1,
        [&] {
            nesk = std::make_unique<PlayAudioThread>(AudioDevice::pcmFormat(rate, 16, 1));
            nesk->start();
            for (const QByteArray& f : frames) nesk->pushFrame(frame(AudioFrame::kCodecPcm, f));
        },
        [&] {
            nesk->stop();
            nesk.reset();
        });
    expectTone(r, 1000, seconds - 0.1);
}

TEST_F(AudioPlaybackTest, PlayerStartAndStopRules) {
    MessageCapture log;
    AudioPlayer player(QStringLiteral("camera-2"), randomBytes(32), 8000);
    EXPECT_EQ(player.status(), AudioPlayer::Ready);
    EXPECT_FALSE(player.isActive());
    player.stop();
    EXPECT_EQ(log.countExact(QStringLiteral("cannot stop audio again for not started!")), 1);
    player.pushFrame(frame(138, randomBytes(160)));
    EXPECT_EQ(log.countExact(QStringLiteral("ignore frame for decode thread not created yet.")), 1);

    player.start();
    EXPECT_TRUE(player.isActive());
    player.start();
    EXPECT_EQ(log.countExact(QStringLiteral("cannot start audio again for status not ready!")), 1);
    ASSERT_TRUE(eventually([&] { return player.status() == AudioPlayer::Started; }));
    player.stop();
    EXPECT_EQ(player.status(), AudioPlayer::Ready);
    EXPECT_FALSE(player.isActive());
    // Ready again: it starts once more.
    player.start();
    ASSERT_TRUE(eventually([&] { return player.status() == AudioPlayer::Started; }));
    player.stop();
    EXPECT_EQ(log.count(QStringLiteral("cannot start audio again")), 1);
}

// Start and stop in a loop with two receive threads feeding the player all
// along, as the video and audio receive threads of a session do.
TEST_F(AudioPlaybackTest, PlayerStartAndStopInALoop) {
    const QByteArray key = randomBytes(32);
    AudioPlayer player(QStringLiteral("camera-3"), key, 8000);
    std::atomic<bool> done{false};
    auto feed = [&] {
        while (!done.load()) {
            if (player.isActive())
                player.pushFrame(frame(138, encryptWhole(randomBytes(160), key, randomBytes(8))));
            else
                QThread::msleep(1);
        }
    };
    std::thread video(feed);
    std::thread audio(feed);
    for (int round = 0; round < 10; ++round) {
        player.start();
        if (round % 2) {
            ASSERT_TRUE(eventually([&] { return player.status() == AudioPlayer::Started; }));
        }
        QThread::msleep(round * 5);
        player.stop();
        EXPECT_EQ(player.status(), AudioPlayer::Ready);
    }
    done.store(true);
    video.join();
    audio.join();
}

// Two cameras with sound: one output waiting for data (its read blocks until
// the decoder catches up) must not hold up the other one.
TEST_F(AudioPlaybackTest, AStarvedOutputDoesNotBlockAnother) {
    MessageCapture log;
    AudioDevice starved(AudioDevice::pcmFormat(8000, 16, 1));
    ASSERT_TRUE(starved.start());
    starved.write(QByteArray(1000, '\0'));
    // Its output pulls and waits for more.
    ASSERT_TRUE(eventually([&] { return log.contains(QStringLiteral("frame buffer is not enough")); }));

    const int rate = 16000;
    std::unique_ptr<PlayAudioThread> other;
    const ToneReport r = record(
        rate, 0.9,
        [&] {
            other = std::make_unique<PlayAudioThread>(AudioDevice::pcmFormat(rate, 16, 1));
            other->start();
            for (const QByteArray& f : split(sinePcm(rate, 1000, 1.0, kAmplitude), 640))
                other->pushFrame(frame(AudioFrame::kCodecPcm, f));
        },
        [&] {
            other->stop();
            other.reset();
        });
    expectTone(r, 1000, 0.9);
    starved.stop();
}
