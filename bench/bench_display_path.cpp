// The cost of one camera's picture path on the receive and GUI threads, in
// CPU seconds per second of video, on one of the simulator's clips looped to
// the length asked for:
//
//   decode   what VideoBuffer does before conversion: the frame copied out of
//            the receive buffer, the partial stream cipher removed, the access
//            unit decoded (one thread, like the sessions).
//   bare     the same pictures through a bare libavcodec loop (the baseline of
//            the display figure).
//   display  the whole path of one tile: decipher, decode, conversion straight
//            to the tile's size (640x360 RGB32), the hand-over through the
//            queue and the paint of the picture by the raster painter.
//
// Each figure is measured as process CPU time; the modes take turns in this
// process, so their ratios hold for the load of the moment.
//
//   ulo_bench_display_path CLIP h264|h265 [SECONDS_OF_VIDEO [FPS]]
//
// Output: one line per mode, "<mode> <cpu seconds per video second>".

#include "access_units.h"
#include "nal_table.h"

#include "camera/media/encoded_frame.h"
#include "camera/media/picture_converter.h"
#include "camera/media/video_buffer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kTileWidth = 640;
constexpr int kTileHeight = 360;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The camera's partial layout: an 8-byte nonce, the NAL table (count, then
// offset and length of each NAL unit, little-endian) and the access unit with
// 16 bytes enciphered at 32 + 160 k inside each NAL unit.
QByteArray partialFrame(const QByteArray& unit, const QByteArray& key) {
    QByteArray nonce(8, '\0');
    randombytes_buf(nonce.data(), 8);
    unsigned char ks[16] = {};
    crypto_stream_chacha20(ks, 16, reinterpret_cast<const unsigned char*>(nonce.constData()),
                           reinterpret_cast<const unsigned char*>(key.constData()));
    const auto nals = nalTable(unit);
    QByteArray payload = unit;
    for (const auto& nal : nals)
        for (qint64 k = 0; 32 + 160 * k < qint64(nal.second) - 16; ++k)
            for (int i = 0; i < 16; ++i) {
                const int at = int(nal.first + 32 + 160 * k) + i;
                payload[at] = char(payload[at] ^ ks[i]);
            }
    QByteArray out = nonce;
    out.append(char(std::min<std::size_t>(nals.size(), 255)));
    for (std::size_t i = 0; i < nals.size() && i < 255; ++i)
        for (quint32 v : {nals[i].first, nals[i].second})
            for (int shift = 0; shift < 32; shift += 8) out.append(char((v >> shift) & 0xff));
    return out + payload;
}

struct Input {
    bool h265 = false;
    QByteArray key;
    std::vector<QByteArray> plain;       // access units
    std::vector<QByteArray> enciphered;  // as the camera sends them
    int frames = 0;                      // how many to feed, looping over the clip
};

// Decipher and decode, as the receive thread does before it converts.
int runDecode(const Input& in) {
    VideoBuffer buffer(in.h265, in.key);
    PictureDecoder decoder(in.h265);
    if (!decoder.open(true)) return 0;
    AVFrame* picture = av_frame_alloc();
    int pictures = 0;
    for (int i = 0; i < in.frames; ++i) {
        const QByteArray& f = in.enciphered[std::size_t(i) % in.enciphered.size()];
        EncodedFrame* frame = EncodedFrame::create(f.constData(), f.size());
        if (frame && buffer.decryptFrame(frame, false) && decoder.decode(frame->data, frame->size, picture)) ++pictures;
        delete frame;
    }
    av_frame_free(&picture);
    return pictures;
}

// The bare baseline: plain access units straight into libavcodec.
int runBare(const Input& in) {
    const AVCodec* codec = avcodec_find_decoder(in.h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    std::vector<std::vector<uint8_t>> padded;
    for (const QByteArray& f : in.plain) {
        std::vector<uint8_t> p(f.constData(), f.constData() + f.size());
        p.resize(std::size_t(f.size()) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        padded.push_back(std::move(p));
    }
    int pictures = 0;
    for (int i = 0; i < in.frames; ++i) {
        const std::size_t k = std::size_t(i) % in.plain.size();
        packet->data = padded[k].data();
        packet->size = in.plain[k].size();
        avcodec_send_packet(context, packet);
        while (avcodec_receive_frame(context, picture) >= 0) ++pictures;
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

// One tile: decipher, decode, convert to the tile's size, queue, take, paint.
int runDisplay(const Input& in) {
    VideoBuffer buffer(in.h265, in.key);
    buffer.setVideoFrameSize(kTileWidth, kTileHeight);
    QImage backingStore(kTileWidth, kTileHeight, QImage::Format_RGB32);  // what the window paints into
    int painted = 0;
    for (int i = 0; i < in.frames; ++i) {
        const QByteArray& f = in.enciphered[std::size_t(i) % in.enciphered.size()];
        EncodedFrame* frame = EncodedFrame::create(f.constData(), f.size());
        if (!frame || !buffer.decryptFrame(frame, false)) {
            delete frame;
            continue;
        }
        const QImage image = buffer.decodeFrame(frame);
        delete frame;
        if (image.isNull()) continue;
        buffer.pushFrame(image, FrameInfo());
        FrameInfo info;
        const QImage shown = buffer.takeFrame(info);
        QPainter painter(&backingStore);
        const QRectF target(0, 0, kTileWidth, kTileHeight);
        painter.drawImage(target, shown, QRectF(0, 0, shown.width(), shown.height()));
        ++painted;
    }
    return painted;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: ulo_bench_display_path CLIP h264|h265 [SECONDS_OF_VIDEO [FPS]]\n");
        return 2;
    }
    if (sodium_init() < 0) return 1;
    av_log_set_level(AV_LOG_ERROR);
    Input in;
    in.h265 = qstrcmp(argv[2], "h265") == 0;
    const double seconds = argc > 3 ? std::max(0.5, std::atof(argv[3])) : 20.0;
    const int fps = argc > 4 ? std::max(1, std::atoi(argv[4])) : 25;
    in.frames = int(seconds * fps);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    in.plain = splitStream(file.readAll(), in.h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (in.plain.empty()) {
        std::fprintf(stderr, "no access units in %s\n", argv[1]);
        return 1;
    }
    in.key = QByteArray(32, '\0');
    randombytes_buf(in.key.data(), 32);
    for (const QByteArray& unit : in.plain) in.enciphered.push_back(partialFrame(unit, in.key));

    // Short interleaved rounds of one pass over the clip each, every figure
    // the least of its rounds: on a shared machine the least is the one
    // least disturbed by the others (a busy sibling hyperthread slows a
    // round down, nothing makes one faster).
    struct Mode {
        const char* name;
        std::function<int(const Input&)> run;
        double best = 1e30;
        int pictures = 0;
    };
    Mode modes[] = {{"decode", runDecode}, {"bare", runBare}, {"display", runDisplay}};
    const int total = in.frames;
    in.frames = std::min<int>(total, int(in.plain.size()));
    const int rounds = std::max(1, total / in.frames);
    for (int r = 0; r < rounds; ++r)
        for (Mode& m : modes) {
            const double start = cpuSeconds();
            m.pictures = m.run(in);
            m.best = std::min(m.best, cpuSeconds() - start);
        }
    const double videoSeconds = double(in.frames) / fps;
    for (const Mode& m : modes) {
        if (m.pictures < in.frames * 9 / 10) {
            std::fprintf(stderr, "%s: only %d of %d pictures\n", m.name, m.pictures, in.frames);
            return 1;
        }
        std::printf("%s %.5f\n", m.name, m.best / videoSeconds);
    }
    return 0;
}
