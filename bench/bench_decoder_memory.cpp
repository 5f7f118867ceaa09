// The memory that bare libavcodec decoders of a clip take, the baseline of
// the client's memory per playing camera: as many decoders as asked, each
// on a thread of its own like the camera sessions' receive threads, one
// thread per decoder, decoding the clip twice; then, with every decoder
// still open, the growth of the resident set per decoder.
//
//   ulo_bench_decoder_memory CLIP h264|h265 [DECODERS]
//
// Output: "rss_per_decoder_mb <megabytes>".

#include <QByteArray>
#include <QFile>
#include "access_units.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ulo_bench_decoder_memory CLIP h264|h265 [DECODERS]\n");
        return 2;
    }
    const AVCodecID codecId = std::string(argv[2]) == "h265" ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const int count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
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
    std::printf("rss_per_decoder_mb %.2f\n", (after - before) / count);
    return 0;
}
