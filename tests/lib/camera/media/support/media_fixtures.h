#pragma once

// Real encoded media for the tests, made with the ffmpeg command at test time
// and cached in the build tree, and the camera's side of the stream cipher,
// written from the frame layouts alone.

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace media_test {

enum class Codec { H264, H265 };

// One access unit of an Annex B stream.
struct AccessUnit {
    QByteArray bytes;
    bool key = false;
    // Each NAL unit: offset of its header byte and its length (to the next
    // start code), in bytes from the start of the access unit.
    std::vector<std::pair<int, int>> nals;
    int width = 0;
    int height = 0;
};

// An elementary stream of frames of testsrc2 at width x height, 25 frames per
// second, a key frame every 10 frames, no B-frames. Empty on failure.
QString ensureStream(Codec codec, int width, int height, int frames);

// The stream split into access units (sizes as given).
std::vector<AccessUnit> splitAccessUnits(const QByteArray& stream, Codec codec, int width, int height);
std::vector<AccessUnit> loadStream(Codec codec, int width, int height, int frames);

// ffmpeg's own decode of a stream, scaled to outWidth x outHeight with the area filter the client uses
// rgb24, read one picture at a time from its standard output.
class ReferenceDecoder {
public:
    ReferenceDecoder(const QString& stream, int outWidth, int outHeight);
    ~ReferenceDecoder();
    // The next picture; false at the end or on failure.
    bool next(QByteArray& rgb);

private:
    QProcess process_;
    int frameBytes_;
};

// Peak signal-to-noise ratio of image (RGB888 or RGB32) against packed rgb24 bytes of the same
// size, in dB (1000 when identical); maxDiff gets the largest byte difference.
double psnr(const QImage& image, const QByteArray& rgb, int* maxDiff = nullptr);

// The 28-byte frame header of the ThroughTek receive side.
QByteArray frameHeader(quint16 codec, quint8 flags, int width, int height, quint32 timestamp);

// Camera side of the cipher.
QByteArray randomBytes(int n);
QByteArray keyStream(const QByteArray& key, const QByteArray& nonce, int n);
QByteArray encryptWhole(const QByteArray& plain, const QByteArray& key, const QByteArray& nonce);
QByteArray encryptPartial(const AccessUnit& unit, const QByteArray& key, const QByteArray& nonce);

// Runs a command; false (with its output in errorText) when it fails.
// The sound track of a media file as ffprobe and ffmpeg read it: its sample
// rate and its first channel as signed 16-bit PCM.
struct ClipSound {
    int rate = 0;
    QByteArray pcm;
    // The loudest sample.
    int peak() const;
};
ClipSound clipSound(const QString& path);

bool runTool(const QString& program, const QStringList& args, QString* errorText = nullptr, int timeoutMs = 120000);

}  // namespace media_test
