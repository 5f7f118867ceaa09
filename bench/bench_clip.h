#pragma once

// Test streams for the benchmarks: 1080p clips made with ffmpeg at run time
// and cut into access units by libavcodec's own parser.

#include <QByteArray>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

namespace bench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 25;

// Encodes seconds of ffmpeg's test picture at 1920x1080, 4 Mbit/s, one key
// frame every 50 pictures, no B frames, with the given x264/x265 preset
// ("ultrafast": no CABAC and no deblocking, the cheapest stream to decode;
// "veryfast" with the Main profile: CABAC and deblocking, as cameras'
// hardware encoders send); false when ffmpeg fails.
bool encode(const QString& path, bool h265, int seconds, const QString& preset = QStringLiteral("ultrafast"));

// Access units as libavcodec's own parser cuts them.
std::vector<QByteArray> splitStream(const QByteArray& bytes, AVCodecID codec);

}  // namespace bench
