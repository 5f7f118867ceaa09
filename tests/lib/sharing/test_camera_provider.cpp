/*
 * Gives the sharing tests cameras that produce real encoded video without hardware. makeClips runs
 * ffmpeg once per codec and splits each clip into access units held in static vectors, so it must
 * run before any share is opened. openShare either refuses the input or describes it and starts a
 * thread that loops the clip at 25 fps, with a sine tone when the camera has a sound rate. Feeds
 * are keyed by device and quality; closeShare and the destructor stop and join them, and counters
 * record every open and close for the tests to check.
 */
#include "test_camera_provider.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <cstdint>

// Shared by every instance and every feed thread; only makeClips writes them.
std::vector<TestCameraProvider::Frame> TestCameraProvider::h264_;
std::vector<TestCameraProvider::Frame> TestCameraProvider::h265_;

namespace {

// Sets the encoded rate, the 40,000 µs spacing between posts, and the audio samples sent with each
// frame.
constexpr int kFramesPerSecond = 25;

// 50 frames are two seconds; keyint=25 with scenecut=0 puts key frames only at pictures 0 and 25;
// aud=1 writes the delimiter that split relies on; no B-frames keeps the stream in display order,
// so posting in sequence gives rising timestamps.
bool encode(const QString& path, bool h265, QString* error) {
    QStringList args{QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-nostdin"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=640x360:rate=%1").arg(kFramesPerSecond),
                     QStringLiteral("-frames:v"),
                     QStringLiteral("50"),
                     QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p")};
    if (h265) {
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-x265-params")
             << QStringLiteral("aud=1:keyint=25:bframes=0:scenecut=0:log-level=error") << QStringLiteral("-f")
             << QStringLiteral("hevc");
    } else {
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-bf") << QStringLiteral("0")
             << QStringLiteral("-x264-params") << QStringLiteral("aud=1:keyint=25:scenecut=0") << QStringLiteral("-f")
             << QStringLiteral("h264");
    }
    args << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // A timeout of two minutes or a nonzero exit reports ffmpeg's merged output as the error.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(ffmpeg.readAll());
        return false;
    }
    return true;
}

// Splits an Annex B stream at its access unit delimiters.
std::vector<TestCameraProvider::Frame> split(const QByteArray& stream, bool h265) {
    std::vector<TestCameraProvider::Frame> frames;
    const auto* p = reinterpret_cast<const std::uint8_t*>(stream.constData());
    const int n = stream.size();
    int start = -1;
    bool key = false;
    for (int i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
        // A four-byte start code (00 00 00 01) is kept whole, so each unit begins with its full
        // start code.
        const int begin = (i > 0 && p[i - 1] == 0) ? i - 1 : i;
        const std::uint8_t header = p[i + 3];
        // For H.264 the type is the low five bits, so 0x65 gives 5, an IDR slice; for H.265 it is
        // bits 1 to 6, so 0x46 gives 35, a delimiter.
        const int type = h265 ? (header >> 1) & 0x3f : header & 0x1f;
        const bool delimiter = h265 ? type == 35 : type == 9;
        if (delimiter) {
            if (start >= 0) frames.push_back({stream.mid(start, begin - start), key});
            start = begin;
            key = false;
        }
        // H.265 types 16 to 21 are the random access pictures; H.264 type 5 is IDR.
        if (h265 ? (type >= 16 && type <= 21) : type == 5) key = true;
        // Together with the loop's increment this moves past the three start code bytes.
        i += 2;
    }
    // The last access unit has no delimiter after it, so it is pushed here.
    if (start >= 0) frames.push_back({stream.mid(start), key});
    return frames;
}

}  // namespace

// A clip must split into exactly 50 units starting at a key frame; on failure the error is set and
// that codec's vector keeps its old contents.
bool TestCameraProvider::makeClips(const QString& dir, QString* error) {
    for (const bool h265 : {false, true}) {
        const QString path = QDir(dir).filePath(h265 ? QStringLiteral("clip.h265") : QStringLiteral("clip.h264"));
        if (!encode(path, h265, error)) return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + path;
            return false;
        }
        std::vector<Frame> frames = split(file.readAll(), h265);
        if (frames.size() != 50 || !frames.front().key) {
            *error = QStringLiteral("%1: %2 access units, the first %3a key frame")
                         .arg(path)
                         .arg(frames.size())
                         .arg(frames.empty() || !frames.front().key ? QStringLiteral("not ") : QString());
            return false;
        }
        (h265 ? h265_ : h264_) = std::move(frames);
    }
    return true;
}

// Joining under the lock cannot block on feed threads, since they never take the mutex.
TestCameraProvider::~TestCameraProvider() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : feeds_) {
        entry.second.stop->store(true);
        entry.second.thread.join();
    }
}

// For example "cam" at SD gives "cam/sd".
QString TestCameraProvider::key(const QString& deviceId, ShareQuality quality) {
    return deviceId + (quality == ShareQuality::Sd ? QStringLiteral("/sd") : QStringLiteral("/hd"));
}

void TestCameraProvider::addCamera(const QString& deviceId, Camera camera) {
    std::lock_guard<std::mutex> lock(mutex_);
    cameras_.insert(deviceId, camera);
}

void TestCameraProvider::openShare(const QString& deviceId, ShareQuality quality, std::shared_ptr<ShareInput> input) {
    std::lock_guard<std::mutex> lock(mutex_);
    const QString k = key(deviceId, quality);
    ++opens_[k];
    const Camera camera = cameras_.value(deviceId);
    if (camera.refusal != ShareRefusal::None) {
        input->refuse(camera.refusal);
        return;
    }
    input->describe(camera.h265, camera.audioRate);
    Feed& f = feeds_[k];
    f.stop = std::make_shared<std::atomic<bool>>(false);
    f.thread = std::thread(feed, input, camera, f.stop);
}

// The feed is taken out under the lock and joined outside it, so other calls are not held up for
// up to one frame's sleep. A close with no feed, after a refusal for instance, is still counted.
void TestCameraProvider::closeShare(const QString& deviceId, ShareQuality quality) {
    Feed f;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const QString k = key(deviceId, quality);
        ++closes_[k];
        const auto it = feeds_.find(k);
        if (it == feeds_.end()) return;
        f = std::move(it->second);
        feeds_.erase(it);
    }
    f.stop->store(true);
    f.thread.join();
}

int TestCameraProvider::opens(const QString& deviceId, ShareQuality quality) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_.value(key(deviceId, quality));
}

int TestCameraProvider::closes(const QString& deviceId, ShareQuality quality) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_.value(key(deviceId, quality));
}

// Each post waits for an absolute deadline from start, so lateness does not accumulate; stop is
// checked before each frame.
void TestCameraProvider::feed(std::shared_ptr<ShareInput> input, Camera camera,
                              std::shared_ptr<std::atomic<bool>> stop) {
    const std::vector<Frame>& frames = camera.h265 ? h265_ : h264_;
    const auto start = std::chrono::steady_clock::now();
    const qint64 frameUs = 1000000 / kFramesPerSecond;
    // At 16,000 Hz this is 640 samples, 1,280 bytes of 16-bit PCM; a rate of 0 gives no audio at
    // all.
    const int samples = camera.audioRate / kFramesPerSecond;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    qint64 sample = 0;
    for (qint64 n = 0; !stop->load(); ++n) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(n * frameUs));
        // Frame n is stamped 5,000,000 + n × 40,000 µs, and its audio gets the same time.
        const qint64 timeUs = 5000000 + n * frameUs;  // a capture clock that does not start at zero
        // The clip loops, so frame 50 is frame 0 again, a key frame.
        const Frame& f = frames[std::size_t(n % qint64(frames.size()))];
        input->postVideo(f.data.constData(), f.data.size(), f.key, camera.h265, timeUs);
        if (samples > 0) {
            auto* out = reinterpret_cast<qint16*>(pcm.data());
            // The sample counter runs on across frames, so the 440 Hz tone has no jump in phase
            // between chunks.
            for (int i = 0; i < samples; ++i, ++sample)
                out[i] = qint16(8000 * std::sin(2 * M_PI * 440 * double(sample) / camera.audioRate));
            input->postAudio(pcm, camera.audioRate, timeUs);
        }
    }
}
