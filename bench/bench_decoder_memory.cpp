// The memory that bare libavcodec decoders of a clip take, the baseline of
// the client's memory per playing camera: as many decoders as asked, each
// on a thread of its own like the camera sessions' receive threads, one
// thread per decoder, decoding the clip twice; then, with every decoder
// still open, the growth of the resident set per decoder.
//
//   ulo_bench_decoder_memory CLIP h264|h265 [DECODERS] [--buffer WxH | --late-buffer WxH | --compare WxH]
//
// Output: "rss_per_decoder_mb <megabytes>".
//
// --buffer: the same with the client's video buffers instead of bare
// decoders, each converting every picture to WxH for a tile that holds the
// newest one (output "rss_per_buffer_mb <megabytes>"), under the allocator
// settings the program sets for itself; the bare decoders keep the C
// library's defaults, as any program that decodes has them.
// --late-buffer: the same with every frame late, so that the buffers cut
// their groups short as they do when decoding cannot keep up (output
// "rss_per_late_buffer_mb <megabytes>").
// --compare: bare decoders and buffers, each in a process of its own, and
// what a buffer takes above its decoder ("buffer_above_decoder_mb
// <megabytes>"); and the late buffers.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include "access_units.h"
#include "camera/media/encoded_frame.h"
#include "camera/media/frame_info.h"
#include "camera/media/video_buffer.h"
#include "utils/allocator_tuning.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

double rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One figure of a run of this program in a process of its own; < 0 when it failed.
double childFigure(const char* self, const QStringList& args, const QByteArray& name) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), args);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return -1;
    const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
    return words.size() == 2 && words[0] == name ? words[1].toDouble() : -1;
}

// The clip's group of pictures: a key frame every 50 frames.
constexpr std::size_t kGroup = 50;

// A tile's share of the work: decodes and converts the units to the tile
// size through a video buffer, holding the newest picture as a tile does;
// then, with the buffer and the picture still held, calls done(whether any
// picture came out).
void decodeThroughBuffer(bool h265, const std::vector<QByteArray>& units, int width, int height, qint64 lagMs,
                         const std::function<void(bool)>& done) {
    DecodeLevelBoard board;
    VideoBuffer buffer(h265, QByteArray(), nullptr, {}, &board);
    buffer.setVideoFrameSize(width, height);
    QImage shown;
    bool any = false;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < units.size(); ++i) {
            const QByteArray& u = units[i];
            if (!buffer.admitFrame(i % kGroup == 0, lagMs)) continue;
            std::unique_ptr<EncodedFrame> frame(
                EncodedFrame::create(u.constData(), u.size() - AV_INPUT_BUFFER_PADDING_SIZE));
            const QImage picture = buffer.decodeFrame(frame.get());
            if (picture.isNull()) continue;
            buffer.pushFrame(picture, FrameInfo());
            FrameInfo info;
            shown = buffer.takeFrame(info);  // the tile lets the previous picture go
            any = true;
        }
    done(any);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: ulo_bench_decoder_memory CLIP h264|h265 [DECODERS] [--buffer WxH | --late-buffer WxH | "
                     "--compare WxH]\n");
        return 2;
    }
    const AVCodecID codecId = std::string(argv[2]) == "h265" ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const int count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    int tileWidth = 0;
    int tileHeight = 0;
    const std::string mode = argc > 5 ? argv[4] : "";
    if (argc > 5 && std::sscanf(argv[5], "%dx%d", &tileWidth, &tileHeight) != 2) return 2;
    if (mode == "--compare") {
        const QStringList common{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                 QString::number(count)};
        const double bare = childFigure(argv[0], common, "rss_per_decoder_mb");
        const double withBuffer =
            childFigure(argv[0], QStringList(common) << QStringLiteral("--buffer") << QString::fromLocal8Bit(argv[5]),
                        "rss_per_buffer_mb");
        const double late = childFigure(
            argv[0], QStringList(common) << QStringLiteral("--late-buffer") << QString::fromLocal8Bit(argv[5]),
            "rss_per_late_buffer_mb");
        if (bare < 0 || withBuffer < 0 || late < 0) return 1;
        std::printf("rss_per_decoder_mb %.2f\nrss_per_buffer_mb %.2f\nbuffer_above_decoder_mb %.2f\n", bare, withBuffer,
                    withBuffer - bare);
        std::printf("rss_per_late_buffer_mb %.2f\n", late);
        return 0;
    }
    const bool lateBuffer = mode == "--late-buffer";
    const bool throughBuffer = mode == "--buffer" || lateBuffer;
    // Later than a group may be decoded: each group ends at its second frame.
    const qint64 lagMs = lateBuffer ? DecodeGovernor::Rules().cutMs + 50 : 0;
    if (throughBuffer) AllocatorTuning::tuneAllocator();  // before the first thread, as in the program
    QFile clip(QString::fromLocal8Bit(argv[1]));
    if (!clip.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // Each access unit with the padding the decoder may read past its end.
    std::vector<QByteArray> units = splitStream(clip.readAll(), codecId);
    for (QByteArray& u : units) u.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
    if (units.empty()) return 1;
    const double before = rssMb();

    std::mutex mutex;
    std::condition_variable cv;
    int decoded = 0;
    bool measured = false;
    bool failed = false;
    std::vector<std::thread> threads;
    for (int d = 0; d < count; ++d)
        threads.emplace_back([&] {
            if (throughBuffer) {
                decodeThroughBuffer(codecId == AV_CODEC_ID_HEVC, units, tileWidth, tileHeight, lagMs, [&](bool ok) {
                    std::unique_lock<std::mutex> lock(mutex);
                    ++decoded;
                    failed = failed || !ok;
                    cv.notify_all();
                    cv.wait(lock, [&] { return measured; });  // the buffer stays open until measured
                });
                return;
            }
            const AVCodec* codec = avcodec_find_decoder(codecId);
            AVCodecContext* context = avcodec_alloc_context3(codec);
            context->thread_count = 1;
            AVPacket* packet = av_packet_alloc();
            AVFrame* picture = av_frame_alloc();
            bool ok = avcodec_open2(context, codec, nullptr) == 0;
            for (int pass = 0; ok && pass < 2; ++pass)
                for (const QByteArray& u : units) {
                    packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(u.constData()));
                    packet->size = u.size() - AV_INPUT_BUFFER_PADDING_SIZE;
                    if (avcodec_send_packet(context, packet) < 0) continue;
                    while (avcodec_receive_frame(context, picture) >= 0) av_frame_unref(picture);
                }
            std::unique_lock<std::mutex> lock(mutex);
            ++decoded;
            failed = failed || !ok;
            cv.notify_all();
            cv.wait(lock, [&] { return measured; });  // the decoder stays open until measured
            lock.unlock();
            av_frame_free(&picture);
            av_packet_free(&packet);
            avcodec_free_context(&context);
        });
    double after = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return decoded == count; });
        after = rssMb();
        measured = true;
        cv.notify_all();
    }
    for (std::thread& t : threads) t.join();
    if (failed) {
        std::fprintf(stderr, "a decoder could not be opened\n");
        return 1;
    }
    std::printf(lateBuffer      ? "rss_per_late_buffer_mb %.2f\n"
                : throughBuffer ? "rss_per_buffer_mb %.2f\n"
                                : "rss_per_decoder_mb %.2f\n",
                (after - before) / count);
    return 0;
}
