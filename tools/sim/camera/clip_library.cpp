#include "clip_library.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUuid>

namespace simcam {

LiveJoin liveJoin(const Clip& clip, std::size_t now, bool gopCache) {
    const std::size_t n = clip.frames.size();
    if (n == 0) return {};
    now %= n;
    if (!gopCache) return {now, 0};
    for (std::size_t back = 0; back < n; ++back) {
        const std::size_t i = (now + n - back) % n;
        if (clip.frames[i].key) return {i, back};
    }
    return {now, 0};  // a clip without a key frame: nothing to start from
}

namespace {

// The 1080p set carries its frame rate in its names; the two sets showing a
// scene are marked so that clips made before them (a plain test pattern) are
// not taken for them, and the ten-second set by its length.
QString clipName(SimVideoCodec codec, const ClipLibrary::Format& f) {
    QString kind;
    if (f.scene) kind = f.frames > 2 * f.framesPerSecond ? QStringLiteral("_home") : QStringLiteral("_scene");
    return QStringLiteral("%1_%2x%3%4%5.%6")
        .arg(codec == SimVideoCodec::H264 ? QStringLiteral("h264") : QStringLiteral("h265"))
        .arg(f.width)
        .arg(f.height)
        .arg(f.framesPerSecond == 15 ? QString() : QStringLiteral("p%1").arg(f.framesPerSecond))
        .arg(kind)
        .arg(codec == SimVideoCodec::H264 ? QStringLiteral("h264") : QStringLiteral("hevc"));
}

// What a camera over a garden sees: a sky whose light drifts slowly, a
// hedge that keeps stirring, someone walking past, and the camera's clock
// in a bar at the bottom (the tile's own bar covers the top). The clock shows the last digit of the seconds and the
// tenths of the clip's own time; the ten-second set is streamed where the
// wall clock has it, so there it reads as the wall clock's and the age of a
// picture on screen is the difference. Made from FFmpeg's own sources: no
// media files.
QString sceneSource(const ClipLibrary::Format& f) {
    const int w = f.width;
    const int h = f.height;
    QString graph = QStringLiteral(
                        "gradients=s=%1x%2:r=%3:c0=0x2a3641:c1=0x56634f:c2=0x7a6a50:n=3:seed=7:speed=0.002[sky];"
                        "life=s=%4x%5:r=%3:seed=11:ratio=0.15:mold=6:life_color=0x7d9a62:death_color=0x2e3d2b:"
                        "mold_color=0x445a3a,scale=%1x%6:flags=neighbor[hedge];"
                        "color=c=0x15191d:s=%7x%8:r=%3[walker];"
                        "[sky][hedge]overlay=x=0:y=H-h[garden];"
                        "[garden][walker]overlay=x='mod(t*W/6,W*1.2)-W*0.1':y=H*0.36:eval=frame,"
                        "noise=alls=2:allf=t,drawbox=x=0:y=ih*0.91:w=iw:h=ih*0.09:color=black@0.5:t=fill")
                        .arg(w)
                        .arg(h)
                        .arg(f.framesPerSecond)
                        .arg(w / 4)
                        .arg(h / 12)
                        .arg(h / 3)
                        .arg(w / 20)
                        .arg(h * 2 / 5);
    // Without the font the picture goes out without its clock.
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
    if (QFile::exists(font)) {
        graph += QStringLiteral(
                     ",drawtext=fontfile=%1:fontcolor=white:fontsize=h*0.06:x=w*0.02:y=h*0.924:"
                     "text='%{eif\\:mod(t,10)\\:d}.%{eif\\:mod(t*10,10)\\:d}'")
                     .arg(font);
    }
    return graph + QStringLiteral("[out0]");
}

// The ffmpeg command's arguments for a clip, without the output file.
QStringList encodeArguments(SimVideoCodec codec, const ClipLibrary::Format& f) {
    const QString gop = QStringLiteral("keyint=%1:min-keyint=%1").arg(f.keyInterval);
    // A constant bit rate like a camera's encoder; light moving noise over the
    // test picture so that the stream really carries that many bits.
    const QString source = f.scene ? sceneSource(f)
                                   : QStringLiteral("testsrc2=size=%1x%2:rate=%3,noise=alls=6:allf=t")
                                         .arg(f.width)
                                         .arg(f.height)
                                         .arg(f.framesPerSecond);
    QStringList rate;
    if (f.kbitPerSecond > 0) {
        const QString k = QStringLiteral("%1k").arg(f.kbitPerSecond);
        rate << QStringLiteral("-b:v") << k << QStringLiteral("-maxrate") << k << QStringLiteral("-bufsize")
             << QStringLiteral("%1k").arg(f.kbitPerSecond);
    } else {
        rate << QStringLiteral("-crf") << QStringLiteral("30");
    }
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-nostdin"),     QStringLiteral("-y"),        QStringLiteral("-f"),
                     QStringLiteral("lavfi"),        QStringLiteral("-i"),        source,
                     QStringLiteral("-frames:v"),    QString::number(f.frames),   QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p"),      QStringLiteral("-threads"),  QStringLiteral("2")};
    if (codec == SimVideoCodec::H264) {
        // The 1080p set is made like a camera's stream (CABAC, deblocking),
        // which costs the decoder more than the ultrafast tools do.
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << (f.kbitPerSecond > 0 ? QStringLiteral("veryfast") : QStringLiteral("ultrafast")) << rate
             << QStringLiteral("-bf") << QStringLiteral("0") << QStringLiteral("-x264-params")
             << QStringLiteral("aud=1:%1:scenecut=0:repeat-headers=1").arg(gop) << QStringLiteral("-f")
             << QStringLiteral("h264");
    } else {
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << (f.kbitPerSecond > 0 ? QStringLiteral("superfast") : QStringLiteral("ultrafast")) << rate
             << QStringLiteral("-x265-params")
             << QStringLiteral("aud=1:%1:bframes=0:scenecut=0:repeat-headers=1:pools=2:log-level=error").arg(gop)
             << QStringLiteral("-f") << QStringLiteral("hevc");
    }
    return args;
}

bool encode(const QString& path, SimVideoCodec codec, const ClipLibrary::Format& f, QString* error) {
    const QString part = path + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList args = encodeArguments(codec, f);
    args << part;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    const bool finished = ffmpeg.waitForStarted(10000) && ffmpeg.waitForFinished(600000);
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

std::shared_ptr<const Clip> loadClip(const QString& dir, SimVideoCodec codec, const ClipLibrary::Format& f,
                                     QString* error) {
    const QString path = QDir(dir).filePath(clipName(codec, f));
    if (!QFile::exists(path) && !encode(path, codec, f, error)) return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1").arg(path);
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    std::vector<std::uint8_t> stream(bytes.begin(), bytes.end());
    auto clip = ClipLibrary::parse(stream, codec, f.width, f.height);
    if (clip) clip->framesPerSecond = f.framesPerSecond;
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

QString ClipLibrary::clipDirectory(const QString& stateDir) {
    const QString shared = qEnvironmentVariable(kSharedDirVariable);
    return shared.isEmpty() ? QDir(stateDir).filePath(QStringLiteral("clips")) : shared;
}

ClipLibrary::Format ClipLibrary::format(SimClipSet set, bool hd) {
    if (set == SimClipSet::FullHd25)
        return hd ? Format{1920, 1080, 25, 100, 50, 3000, false} : Format{640, 360, 25, 100, 50, 500, false};
    if (set == SimClipSet::Home)
        return hd ? Format{1280, 720, 15, 150, 30, 0, true} : Format{640, 360, 15, 150, 30, 0, true};
    return hd ? Format{1280, 720, 15, 30, 15, 0, true} : Format{640, 360, 15, 30, 15, 0, true};
}

bool ClipLibrary::ensure(const QString& stateDir, SimVideoCodec codec, SimClipSet set, QString* error) {
    std::lock_guard<std::mutex> lock(m_);
    const int c = static_cast<int>(codec);
    const int s = static_cast<int>(set);
    if (clips_.count({c, s, false}) && clips_.count({c, s, true})) return true;
    const QString dir = clipDirectory(stateDir);
    if (!QDir().mkpath(dir)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    auto sd = loadClip(dir, codec, format(set, false), error);
    if (!sd) return false;
    auto hd = loadClip(dir, codec, format(set, true), error);
    if (!hd) return false;
    clips_[{c, s, false}] = sd;
    clips_[{c, s, true}] = hd;
    return true;
}

std::shared_ptr<const Clip> ClipLibrary::clip(SimVideoCodec codec, SimClipSet set, bool hd) const {
    std::lock_guard<std::mutex> lock(m_);
    auto it = clips_.find({static_cast<int>(codec), static_cast<int>(set), hd});
    return it == clips_.end() ? nullptr : it->second;
}

}  // namespace simcam
