#include "clip_library.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUuid>

namespace simcam {

namespace {

QString clipName(SimVideoCodec codec, int width, int height) {
    return QStringLiteral("%1_%2x%3.%4")
        .arg(codec == SimVideoCodec::H264 ? QStringLiteral("h264") : QStringLiteral("h265"))
        .arg(width)
        .arg(height)
        .arg(codec == SimVideoCodec::H264 ? QStringLiteral("h264") : QStringLiteral("hevc"));
}

bool encode(const QString& path, SimVideoCodec codec, int width, int height, QString* error) {
    const QString part = path + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList args{
        QStringLiteral("-hide_banner"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-nostdin"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=%1x%2:rate=%3").arg(width).arg(height).arg(ClipLibrary::kFramesPerSecond),
        QStringLiteral("-frames:v"),
        QString::number(ClipLibrary::kFrames),
        QStringLiteral("-pix_fmt"),
        QStringLiteral("yuv420p"),
        QStringLiteral("-threads"),
        QStringLiteral("2")};
    if (codec == SimVideoCodec::H264) {
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-crf") << QStringLiteral("30") << QStringLiteral("-bf")
             << QStringLiteral("0") << QStringLiteral("-x264-params")
             << QStringLiteral("aud=1:keyint=15:min-keyint=15:scenecut=0:repeat-headers=1") << QStringLiteral("-f")
             << QStringLiteral("h264");
    } else {
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-crf") << QStringLiteral("30")
             << QStringLiteral("-x265-params")
             << QStringLiteral(
                    "aud=1:keyint=15:min-keyint=15:bframes=0:scenecut=0:repeat-headers=1:pools=2:log-level=error")
             << QStringLiteral("-f") << QStringLiteral("hevc");
    }
    args << part;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    const bool finished = ffmpeg.waitForStarted(10000) && ffmpeg.waitForFinished(120000);
    if (!finished || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        if (error) {
            *error = QStringLiteral("ffmpeg failed for %1: %2")
                         .arg(path, QString::fromLocal8Bit(ffmpeg.readAll()).trimmed());
        }
        if (ffmpeg.state() != QProcess::NotRunning) {
            ffmpeg.kill();
            ffmpeg.waitForFinished(5000);
        }
        QFile::remove(part);
        return false;
    }
    // Another simulator may have made the same clip meanwhile; either copy is good.
    if (!QFile::rename(part, path)) QFile::remove(part);
    return QFile::exists(path);
}

std::shared_ptr<const Clip> loadClip(const QString& dir, SimVideoCodec codec, int width, int height, QString* error) {
    const QString path = QDir(dir).filePath(clipName(codec, width, height));
    if (!QFile::exists(path) && !encode(path, codec, width, height, error)) return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1").arg(path);
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    std::vector<std::uint8_t> stream(bytes.begin(), bytes.end());
    auto clip = ClipLibrary::parse(stream, codec, width, height);
    if (!clip) {
        file.close();
        QFile::remove(path);  // made again next time
        if (error) *error = QStringLiteral("%1 is not a usable clip").arg(path);
        return nullptr;
    }
    return clip;
}

}  // namespace

std::shared_ptr<Clip> ClipLibrary::parse(const std::vector<std::uint8_t>& stream, SimVideoCodec codec, int width,
                                         int height) {
    const std::vector<NalUnit> units = splitNalUnits(stream.data(), stream.size());
    std::vector<std::size_t> starts;  // index of each delimiter among units
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (isAccessUnitDelimiter(codec, stream[units[i].offset])) starts.push_back(i);
    }
    if (starts.empty()) return nullptr;
    auto clip = std::make_shared<Clip>();
    clip->width = width;
    clip->height = height;
    auto byteStart = [&](std::size_t unit) {
        std::size_t b = units[unit].offset - 3;
        if (b > 0 && stream[b - 1] == 0) --b;  // four-byte start code
        return b;
    };
    for (std::size_t a = 0; a < starts.size(); ++a) {
        const std::size_t firstUnit = starts[a];
        const std::size_t endUnit = a + 1 < starts.size() ? starts[a + 1] : units.size();
        const std::size_t begin = byteStart(firstUnit);
        const std::size_t end = endUnit < units.size() ? byteStart(endUnit) : stream.size();
        ClipFrame f;
        f.data.assign(stream.begin() + static_cast<std::ptrdiff_t>(begin),
                      stream.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::size_t u = firstUnit; u < endUnit; ++u) {
            f.nals.push_back({static_cast<std::uint32_t>(units[u].offset - begin), units[u].length});
            if (isKeyPicture(codec, stream[units[u].offset])) f.key = true;
        }
        clip->frames.push_back(std::move(f));
    }
    if (!clip->frames.front().key) return nullptr;
    return clip;
}

bool ClipLibrary::ensure(const QString& stateDir, SimVideoCodec codec, QString* error) {
    std::lock_guard<std::mutex> lock(m_);
    const int c = static_cast<int>(codec);
    if (clips_.count({c, false}) && clips_.count({c, true})) return true;
    const QString dir = QDir(stateDir).filePath(QStringLiteral("clips"));
    if (!QDir().mkpath(dir)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    auto sd = loadClip(dir, codec, 640, 360, error);
    if (!sd) return false;
    auto hd = loadClip(dir, codec, 1280, 720, error);
    if (!hd) return false;
    clips_[{c, false}] = sd;
    clips_[{c, true}] = hd;
    return true;
}

std::shared_ptr<const Clip> ClipLibrary::clip(SimVideoCodec codec, bool hd) const {
    std::lock_guard<std::mutex> lock(m_);
    auto it = clips_.find({static_cast<int>(codec), hd});
    return it == clips_.end() ? nullptr : it->second;
}

}  // namespace simcam
