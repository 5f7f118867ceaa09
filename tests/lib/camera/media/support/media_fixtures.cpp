/*
 * Builds test media and the camera's side of the cipher. ensureStream runs ffmpeg once per codec,
 * size and frame count and caches the file in a shared directory under a lock. splitAccessUnits
 * cuts the file into access units by scanning Annex B start codes and NAL types. ReferenceDecoder
 * streams ffmpeg's rgb24 decode for comparison through psnr, and the cipher helpers build the
 * whole and partial layouts from libsodium's 64-bit-nonce ChaCha20 key stream.
 */
#include "lib/camera/media/support/media_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace media_test {

namespace {

QString fixtureDir() {
    // Falls back to the system temp directory when ULO_BINARY_DIR is unset or empty.
    QString base = qEnvironmentVariable("ULO_BINARY_DIR");
    if (base.isEmpty()) base = QDir::tempPath();
    const QString dir = base + QStringLiteral("/media_fixtures");
    QDir().mkpath(dir);
    return dir;
}

struct Nal {
    int start;   // first byte of the start code
    int header;  // first byte of the NAL unit
    int end;     // one past its last byte
};

// A start code is 00 00 01, widened to four bytes when a zero comes before it. Each NAL runs from
// its header to the next start code, with trailing zero bytes trimmed but never past its header.
// The last NAL runs to the end of the stream. For 00 00 00 01 67 the NAL gets start 0 and header
// 4.
std::vector<Nal> findNals(const QByteArray& s) {
    std::vector<Nal> nals;
    const int n = s.size();
    const auto* b = reinterpret_cast<const uint8_t*>(s.constData());
    int i = 0;
    while (i + 3 <= n) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            const int start = (i > 0 && b[i - 1] == 0) ? i - 1 : i;
            if (!nals.empty()) {
                int end = start;
                while (end > nals.back().header && b[end - 1] == 0) --end;
                nals.back().end = end;
            }
            nals.push_back({start, i + 3, n});
            // Skipping the three code bytes keeps the scan from matching inside this start code.
            i += 3;
        } else {
            ++i;
        }
    }
    return nals;
}

}  // namespace

bool runTool(const QString& program, const QStringList& args, QString* errorText, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Fails on a 30 s start timeout, a finish timeout, a crash or a non-zero exit; the message
    // holds the command line, the merged stdout and stderr, and QProcess's error string.
    if (!p.waitForStarted(30000) || !p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        if (errorText)
            *errorText = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QLatin1Char('\n') +
                         QString::fromLocal8Bit(p.readAll()) + p.errorString();
        // Killed and waited for, so a timed-out tool does not outlive the call.
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return true;
}

QString ensureStream(Codec codec, int width, int height, int frames) {
    const bool h265 = codec == Codec::H265;
    // For example, H.264 at 320x240 with 50 frames is cached as avc_320x240_50.h264.
    const QString name = QStringLiteral("%1_%2x%3_%4.%5")
                             .arg(h265 ? QStringLiteral("hevc") : QStringLiteral("avc"))
                             .arg(width)
                             .arg(height)
                             .arg(frames)
                             .arg(h265 ? QStringLiteral("h265") : QStringLiteral("h264"));
    const QString path = fixtureDir() + QLatin1Char('/') + name;
    // A missing or empty file counts as not yet made.
    if (QFileInfo(path).size() > 0) return path;
    // Tests running in parallel make each file once: the first takes the lock
    // and writes it under a private name, then renames it into place.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    // Waits up to 300 s for a writer in another process and gives up with an empty path.
    if (!lock.tryLock(300000)) return QString();
    // Checked again under the lock, because the process that held it may have written the file
    // meanwhile.
    if (QFileInfo(path).size() > 0) return path;
    // The pid in the temporary name keeps concurrent writers from sharing one file.
    const QString temp = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QStringList args = {QStringLiteral("-y"),
                        QStringLiteral("-v"),
                        QStringLiteral("error"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(width).arg(height),
                        QStringLiteral("-frames:v"),
                        QString::number(frames),
                        QStringLiteral("-pix_fmt"),
                        QStringLiteral("yuv420p")};
    // Both encoders get a key frame every 10 frames and no B-frames, written as a raw elementary
    // stream.
    if (h265)
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-tune") << QStringLiteral("zerolatency")
             << QStringLiteral("-x265-params") << QStringLiteral("keyint=10:min-keyint=10:bframes=0:log-level=error")
             << QStringLiteral("-f") << QStringLiteral("hevc");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-tune") << QStringLiteral("zerolatency")
             << QStringLiteral("-g") << QStringLiteral("10") << QStringLiteral("-bf") << QStringLiteral("0")
             << QStringLiteral("-f") << QStringLiteral("h264");
    args << temp;
    QString error;
    if (!runTool(QStringLiteral("ffmpeg"), args, &error)) {
        qWarning("%s", qUtf8Printable(error));
        QFile::remove(temp);
        return QString();
    }
    // rename() replaces an existing file atomically: a reader sees either file.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        // If the rename fails but another writer has already placed the file, that file is used.
        return QFileInfo(path).size() > 0 ? path : QString();
    }
    return path;
}

std::vector<AccessUnit> splitAccessUnits(const QByteArray& stream, Codec codec, int width, int height) {
    const bool h265 = codec == Codec::H265;
    const auto* b = reinterpret_cast<const uint8_t*>(stream.constData());
    const std::vector<Nal> nals = findNals(stream);

    std::vector<AccessUnit> units;
    std::vector<Nal> current;
    bool currentHasVcl = false;
    // flush closes the current unit at endOfUnit. The unit spans from its first start code to the
    // next unit's start code, so it keeps any trailing zeros, and NAL offsets are relative to that
    // start. The unit is key when any NAL is H.265 type 16 to 21 or H.264 type 5.
    auto flush = [&](int endOfUnit) {
        if (current.empty()) return;
        AccessUnit unit;
        const int begin = current.front().start;
        unit.bytes = stream.mid(begin, endOfUnit - begin);
        unit.width = width;
        unit.height = height;
        for (const Nal& nal : current) {
            unit.nals.emplace_back(nal.header - begin, nal.end - nal.header);
            const int type = h265 ? (b[nal.header] >> 1) & 0x3f : b[nal.header] & 0x1f;
            if (h265 ? (type >= 16 && type <= 21) : type == 5) unit.key = true;
        }
        units.push_back(unit);
        current.clear();
        currentHasVcl = false;
    };
    for (const Nal& nal : nals) {
        // NALs under 3 bytes are skipped, which also keeps the read of header + 2 below within the
        // NAL.
        if (nal.end - nal.header < 3) continue;
        bool vcl = false;
        bool startsUnit = false;
        if (h265) {
            const int type = (b[nal.header] >> 1) & 0x3f;
            vcl = type < 32;
            // A slice opens a new picture when its first-slice flag is set. That is the top bit
            // after the 2-byte H.265 header, or in H.264 the first bit of first_mb_in_slice, which
            // is 1 only when that value is 0. Parameter sets, delimiters and SEI also open a unit.
            startsUnit = vcl ? (b[nal.header + 2] & 0x80) != 0
                             : (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
                                   (type >= 48 && type <= 55);
        } else {
            const int type = b[nal.header] & 0x1f;
            vcl = type >= 1 && type <= 5;
            startsUnit = vcl ? (b[nal.header + 1] & 0x80) != 0
                             : type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
        }
        // A unit is closed only once it holds a slice, so parameter sets and SEI placed before a
        // picture join that picture's unit.
        if (startsUnit && currentHasVcl) flush(nal.start);
        current.push_back(nal);
        currentHasVcl = currentHasVcl || vcl;
    }
    flush(stream.size());
    return units;
}

std::vector<AccessUnit> loadStream(Codec codec, int width, int height, int frames) {
    const QString path = ensureStream(codec, width, height, frames);
    // Any failure to make or read the stream yields no units.
    if (path.isEmpty()) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return splitAccessUnits(f.readAll(), codec, width, height);
}

ReferenceDecoder::ReferenceDecoder(const QString& stream, int outWidth, int outHeight)
    : frameBytes_(outWidth * outHeight * 3) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), stream,
                    QStringLiteral("-sws_flags"), QStringLiteral("area"), QStringLiteral("-vf"),
                    QStringLiteral("scale=%1:%2:flags=area").arg(outWidth).arg(outHeight), QStringLiteral("-pix_fmt"),
                    QStringLiteral("rgb24"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
    process_.waitForStarted(30000);
}

ReferenceDecoder::~ReferenceDecoder() {
    process_.kill();
    process_.waitForFinished(10000);
}

bool ReferenceDecoder::next(QByteArray& rgb) {
    rgb.clear();
    // Returns only whole pictures: it waits up to 60 s at a time for more output and gives false
    // once ffmpeg has stopped or stalled with less than a picture buffered.
    while (process_.bytesAvailable() < frameBytes_) {
        if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(60000)) {
            if (process_.bytesAvailable() < frameBytes_) return false;
        }
    }
    rgb = process_.read(frameBytes_);
    return rgb.size() == frameBytes_;
}

double psnr(const QImage& picture, const QByteArray& rgb, int* maxDiff) {
    // The client's pictures are RGB32; the byte order of the comparison is rgb24's.
    const QImage image =
        picture.format() == QImage::Format_RGB32 ? picture.convertToFormat(QImage::Format_RGB888) : picture;
    const int w = image.width();
    const int h = image.height();
    // Any format or size mismatch, or a zero width, gives 0 and leaves maxDiff unset.
    if (image.format() != QImage::Format_RGB888 || rgb.size() != w * h * 3 || w == 0) return 0.0;
    const auto* ref = reinterpret_cast<const uint8_t*>(rgb.constData());
    double squares = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        // Rows are read by scan line because QImage rows may be padded, while the reference is
        // packed.
        const uint8_t* row = image.constScanLine(y);
        const uint8_t* refRow = ref + std::size_t(y) * std::size_t(w) * 3;
        for (int x = 0; x < w * 3; ++x) {
            const int d = int(row[x]) - int(refRow[x]);
            squares += double(d) * d;
            worst = qMax(worst, qAbs(d));
        }
    }
    if (maxDiff) *maxDiff = worst;
    if (squares == 0) return 1000.0;
    const double mse = squares / (double(w) * h * 3);
    // Mean squared error over all channel bytes; an MSE of 1 gives 10 * log10(65025), about 48.1
    // dB.
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

QByteArray frameHeader(quint16 codec, quint8 flags, int width, int height, quint32 timestamp) {
    // Multi-byte fields are little-endian and unset bytes stay zero; flags is written at both byte
    // 2 and byte 16.
    QByteArray h(28, '\0');
    auto* p = reinterpret_cast<uint8_t*>(h.data());
    p[0] = uint8_t(codec & 0xff);
    p[1] = uint8_t(codec >> 8);
    p[2] = flags;
    p[8] = uint8_t(width & 0xff);
    p[9] = uint8_t((width >> 8) & 0xff);
    p[10] = uint8_t(height & 0xff);
    p[11] = uint8_t((height >> 8) & 0xff);
    p[16] = flags;
    for (int i = 0; i < 4; ++i) p[20 + i] = uint8_t((timestamp >> (8 * i)) & 0xff);
    return h;
}

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    // If libsodium fails to initialise, the array is returned unfilled.
    if (sodium_init() < 0) return out;
    randombytes_buf(out.data(), std::size_t(n));
    return out;
}

QByteArray keyStream(const QByteArray& key, const QByteArray& nonce, int n) {
    QByteArray out(n, '\0');
    // A key that is not 32 bytes or a nonce that is not 8 gives an empty array rather than a key
    // stream.
    if (sodium_init() < 0 || key.size() != 32 || nonce.size() != 8) return QByteArray();
    crypto_stream_chacha20(reinterpret_cast<unsigned char*>(out.data()), std::size_t(n),
                           reinterpret_cast<const unsigned char*>(nonce.constData()),
                           reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

QByteArray encryptWhole(const QByteArray& plain, const QByteArray& key, const QByteArray& nonce) {
    // The output is the 8-byte nonce followed by plain XOR key stream, 8 + plain.size() bytes,
    // with the key stream starting at block counter 0.
    const QByteArray ks = keyStream(key, nonce, plain.size());
    QByteArray out = nonce;
    out.reserve(8 + plain.size());
    for (int i = 0; i < plain.size(); ++i) out.append(char(plain[i] ^ ks[i]));
    return out;
}

QByteArray encryptPartial(const AccessUnit& unit, const QByteArray& key, const QByteArray& nonce) {
    // Only 16 key-stream bytes are drawn, and every block of every NAL reuses them.
    const QByteArray ks = keyStream(key, nonce, 16);
    QByteArray payload = unit.bytes;
    for (const auto& nal : unit.nals) {
        const int o = nal.first;
        const int len = nal.second;
        // This is the same block rule the client walks: 16 bytes at NAL offset + 32 + 160k while
        // 32 + 160k < length - 16, so a 200-byte NAL gets one block at 32 and a 500-byte NAL gets
        // three.
        for (int k = 0; 32 + 160 * k < len - 16; ++k)
            for (int i = 0; i < 16; ++i) payload[o + 32 + 160 * k + i] = char(payload[o + 32 + 160 * k + i] ^ ks[i]);
    }
    QByteArray out = nonce;
    // The count is stored in a single byte, and the table follows with offset then length, each
    // least significant byte first.
    out.append(char(unit.nals.size()));
    for (const auto& nal : unit.nals) {
        for (int shift = 0; shift < 32; shift += 8) out.append(char((quint32(nal.first) >> shift) & 0xff));
        for (int shift = 0; shift < 32; shift += 8) out.append(char((quint32(nal.second) >> shift) & 0xff));
    }
    out.append(payload);
    return out;
}

ClipSound clipSound(const QString& path) {
    ClipSound sound;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "a", "-show_entries", "stream=sample_rate", "-of", "csv=p=0", path});
    probe.waitForFinished(60000);
    // The rate is 0 when ffprobe prints nothing parseable, such as for a file with no audio.
    sound.rate = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toInt();
    QProcess decode;
    // -ac 1 gives a single channel of signed 16-bit little-endian samples on stdout.
    decode.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", path, "-map", "0:a", "-ac", "1", "-f", "s16le", "-acodec", "pcm_s16le", "-"});
    decode.waitForFinished(60000);
    sound.pcm = decode.readAllStandardOutput();
    return sound;
}

int ClipSound::peak() const {
    int loudest = 0;
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    // A trailing odd byte is ignored; -32768 counts as 32768 because the absolute value is taken
    // as an int.
    for (int i = 0; i < pcm.size() / 2; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
    return loudest;
}

}  // namespace media_test
