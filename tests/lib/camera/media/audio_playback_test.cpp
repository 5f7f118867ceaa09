// Sound through a real PulseAudio sink: a private daemon with a null sink is
// started for the test, Qt Multimedia's PulseAudio backend plays into it, and
// the sink's monitor is recorded and checked for the tone's frequency and
// level and for gaps, and the clip the same sound is recorded into.
#include "camera/media/audio_device.h"
#include "camera/media/audio_frame.h"
#include "camera/media/clip_recorder.h"
#include "camera/media/clip_tap.h"
#include "camera/media/sound_sink.h"
#include "lib/camera/media/support/media_fixtures.h"
#include "lib/camera/media/support/pulse_server.h"
#include "lib/camera/media/support/wait.h"
#include "support/message_capture.h"
#include "utils/sound_format.h"

#include <gtest/gtest.h>

#include <QAudioDeviceInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

using namespace media_test;

namespace {

constexpr double kAmplitude = 8000;
constexpr int kFrameMs = 20;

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

// One table from a camera's model and profile to the rate its sound is
// played and recorded at: a 440 Hz tone in frames of 40 ms goes through the
// sink as each driver sends it (ThroughTek: A-law in the audio cipher layout;
// NESK: plain, A-law or PCM), into the PulseAudio sink and, with a picture
// every 40 ms, into a clip. Played or recorded at another rate than the
// camera's, the tone would come out at another pitch.
TEST_F(AudioPlaybackTest, TheCamerasSoundFormatIsPlayedAndRecorded) {
    DeviceProfile withRate;
    withRate.sample_rate = 22050;
    DeviceProfile noRate;
    noRate.sample_size = 16;
    struct Case {
        const char* what;
        const char* model;
        const DeviceProfile* profile;
        AudioFrame::Cipher cipher;
        quint16 codec;
        int rate;
    };
    const Case cases[] = {
        {"ThroughTek, a 16000 Hz model", "corvani.camera.ipc019", nullptr, AudioFrame::Cipher::Audio, 138, 16000},
        {"ThroughTek, another model", "corvani.camera.v9", nullptr, AudioFrame::Cipher::Audio, 138, 8000},
        {"NESK, the profile's rate", "corvani.camera.v9", &withRate, AudioFrame::Cipher::None, AudioFrame::kCodecPcm,
         22050},
        {"NESK, a profile without a rate", "corvani.camera.ipc019", &noRate, AudioFrame::Cipher::None, 138, 16000},
    };
    const std::vector<AccessUnit> units = loadStream(Codec::H264, 320, 240, 50);
    ASSERT_EQ(units.size(), 50u);
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SoundFormat format = soundFormat(QLatin1String(c.model), c.profile);
        EXPECT_EQ(format.sampleRate, c.rate);
        const int rate = format.sampleRate;
        const QByteArray tone = sinePcm(rate, 440, 2.0, kAmplitude);
        const QByteArray alaw = alawFromPcm(tone, rate);
        const int samplesPerFrame = rate * 40 / 1000;

        auto tap = std::make_shared<ClipTap>();
        ClipRecorder recorder;
        QSignalSpy finished(&recorder, &ClipRecorder::finished);
        const QString path = dir.filePath(QString::number(&c - cases) + QStringLiteral(".mp4"));
        ASSERT_TRUE(recorder.start(path, rate));
        tap->setInput(recorder.input());
        const QByteArray key = randomBytes(32);
        SoundSink sink(QStringLiteral("camera-t"), format, key, tap);
        const ToneReport played = record(
            rate, 1.9,
            [&] {
                ASSERT_TRUE(sink.start());
                for (int i = 0; i < 50; ++i) {
                    const quint32 second = 1700000000 + quint32(i * 40 / 1000);
                    const AccessUnit& unit = units[std::size_t(i)];
                    tap->video(reinterpret_cast<const uint8_t*>(unit.bytes.constData()), unit.bytes.size(), unit.key,
                               false, second);
                    QByteArray payload = c.codec == AudioFrame::kCodecPcm
                                             ? tone.mid(i * samplesPerFrame * 2, samplesPerFrame * 2)
                                             : alaw.mid(i * samplesPerFrame, samplesPerFrame);
                    if (c.cipher == AudioFrame::Cipher::Audio) payload = encryptWhole(payload, key, randomBytes(8));
                    sink.post(AudioFrame(payload, c.codec, second, c.cipher));
                    // The sound comes with its picture, as it does from a camera.
                    ASSERT_TRUE(eventually([&] { return sink.queuedFrames() == 0; }, 5000));
                }
            },
            [&] { sink.stop(); });
        expectTone(played, 440, 1.9);

        tap->setInput(nullptr);
        recorder.stop();
        ASSERT_TRUE(finished.size() == 1 || finished.wait(30000));
        const ClipSound recorded = clipSound(path);
        EXPECT_EQ(recorded.rate, c.rate);
        const ToneReport inClip = analyseTone(recorded.pcm, recorded.rate, kAmplitude / 10);
        ASSERT_TRUE(inClip.found) << "the clip's sound is silent";
        EXPECT_NEAR(inClip.frequency, 440, 440 * 0.01);
        EXPECT_GE(inClip.activeSeconds, 1.5);
    }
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
    SoundFormat format;
    format.sampleRate = rate;
    SoundSink other(QStringLiteral("camera-4"), format);
    const ToneReport r = record(
        rate, 0.9,
        [&] {
            ASSERT_TRUE(other.start());
            for (const QByteArray& f : split(sinePcm(rate, 1000, 1.0, kAmplitude), 640))
                other.post(AudioFrame(f, AudioFrame::kCodecPcm, 1700000000));
        },
        [&] { other.stop(); });
    expectTone(r, 1000, 0.9);
    starved.stop();
}
