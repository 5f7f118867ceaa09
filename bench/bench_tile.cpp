// The display path of one camera tile: 1080p H.264 shown in a 640x360 tile.
//
//   tile path:   a receive thread decodes each access unit and converts the
//                picture once, straight to 640x360 RGB32 (VideoBuffer with the
//                tile's size); the GUI thread takes it and paints it with the
//                tile's VideoSurface.
//   full-size:   the receive thread converts to 1920x1080 RGB24; the GUI
//                thread makes a pixmap of each picture and scales it to the
//                tile (the design the tile replaced), for comparison.
//   baseline:    bare libavcodec decoding of the same clip, one thread, no
//                conversion (what `ffmpeg -threads 1 -f null` does).
//
// Each figure is CPU time of the whole process (both threads) per picture,
// best of 3 runs, measured in the same run; the ratio is against the baseline.
//
//   ulo_bench_tile [seconds of stream, default 8]
//
// Two clips: a camera-like stream (Main profile with CABAC and deblocking, as
// the cameras' hardware encoders send) and the cheapest stream to decode,
// where the conversion weighs most.

#include "app/tile/video_surface.h"
#include "bench_clip.h"
#include "camera/media/encoded_frame.h"
#include "camera/media/video_buffer.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kTileWidth = 640;
constexpr int kTileHeight = 360;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Figure {
    double cpuMsPerPicture = 1e30;
    int pictures = 0;
};

Figure best(const std::function<int()>& run) {
    Figure f;
    for (int i = 0; i < 3; ++i) {
        const double start = cpuSeconds();
        const int pictures = run();
        const double ms = (cpuSeconds() - start) * 1000.0 / std::max(1, pictures);
        if (ms < f.cpuMsPerPicture) f = Figure{ms, pictures};
    }
    return f;
}

// Bare decoding: one packet in, every picture out, nothing else.
int runBare(const std::vector<QByteArray>& frames) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    std::vector<uint8_t> input;
    int pictures = 0;
    for (const QByteArray& f : frames) {
        input.assign(f.constData(), f.constData() + f.size());
        input.resize(std::size_t(f.size()) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = input.data();
        packet->size = f.size();
        avcodec_send_packet(context, packet);
        while (avcodec_receive_frame(context, picture) >= 0) ++pictures;
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

// Takes pictures on this (GUI) thread until the producer is done and the
// queue is empty; waits a millisecond when there is none, as a timer would.
int consume(VideoBuffer& buffer, const std::atomic<bool>& done, const std::function<void(const QImage&)>& show) {
    int shown = 0;
    FrameInfo info;
    while (true) {
        const QImage image = buffer.takeFrame(info);
        if (!image.isNull()) {
            show(image);
            ++shown;
            continue;
        }
        if (done.load()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return shown;
}

// The tile: conversion at the tile's size on the receive thread, the
// surface's paint on this thread.
int runTilePath(const std::vector<QByteArray>& frames, VideoSurface* surface, QImage* target) {
    VideoBuffer buffer(false, QByteArray());
    buffer.setVideoFrameSize(kTileWidth, kTileHeight);
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (const QByteArray& f : frames) {
            EncodedFrame* frame = EncodedFrame::create(f.constData(), f.size(), nullptr);
            const QImage image = buffer.decodeFrame(frame);
            delete frame;
            if (!image.isNull()) buffer.pushFrame(image, FrameInfo());
        }
        done.store(true);
    });
    const int shown = consume(buffer, done, [&](const QImage& image) {
        surface->setFrame(image);
        surface->render(target);
    });
    receiver.join();
    return shown;
}

// The replaced design: full-size RGB24 from the receive thread, a pixmap
// made and scaled to the tile on the GUI thread for every picture.
int runFullSizePath(const std::vector<QByteArray>& frames, QImage* target) {
    VideoBuffer queue(false, QByteArray());  // used only as the bounded queue
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* picture = av_frame_alloc();
        SwsContext* sws = nullptr;
        std::vector<uint8_t> input;
        for (const QByteArray& f : frames) {
            input.assign(f.constData(), f.constData() + f.size());
            input.resize(std::size_t(f.size()) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = input.data();
            packet->size = f.size();
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, picture) >= 0) {
                if (!sws)
                    sws = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), bench::kWidth,
                                         bench::kHeight, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
                QImage image(bench::kWidth, bench::kHeight, QImage::Format_RGB888);
                uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
                int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
                sws_scale(sws, picture->data, picture->linesize, 0, picture->height, planes, strides);
                queue.pushFrame(image, FrameInfo());
            }
        }
        sws_freeContext(sws);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        done.store(true);
    });
    const int shown = consume(queue, done, [&](const QImage& image) {
        const QPixmap pixmap =
            QPixmap::fromImage(image).scaled(kTileWidth, kTileHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QPainter painter(target);
        painter.drawPixmap(0, 0, pixmap);
    });
    receiver.join();
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    av_log_set_level(AV_LOG_ERROR);

    QWidget area;
    area.resize(kTileWidth, kTileHeight);
    auto* surface = new VideoSurface(&area);
    surface->setGeometry(0, 0, kTileWidth, kTileHeight);
    QImage target(kTileWidth, kTileHeight, QImage::Format_RGB32);

    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* preset;
    } clips[] = {{"camera-like (Main profile, CABAC, deblocking)", "veryfast"},
                 {"cheapest to decode (no CABAC, no deblocking)", "ultrafast"}};
    for (const auto& clip : clips) {
        const QString path = dir.filePath(QLatin1String(clip.preset) + QStringLiteral(".h264"));
        std::printf("encoding %d s of 1080p H.264 at 4 Mbit/s, %s...\n", seconds, clip.name);
        std::fflush(stdout);
        if (!bench::encode(path, false, seconds, QLatin1String(clip.preset))) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        const std::vector<QByteArray> frames = bench::splitStream(file.readAll(), AV_CODEC_ID_H264);

        const bool only = qEnvironmentVariableIsSet("ULO_BENCH_ONLY_TILE");
        const Figure bare = only ? Figure{1, 1} : best([&] { return runBare(frames); });
        const Figure tile = best([&] { return runTilePath(frames, surface, &target); });
        const Figure full = only ? Figure{1, 1} : best([&] { return runFullSizePath(frames, &target); });

        std::printf("CPU time per picture into a %dx%d tile, %zu access units (best of 3):\n", kTileWidth, kTileHeight,
                    frames.size());
        std::printf("  bare decoding (baseline):                  %.3f ms  (%d pictures)\n", bare.cpuMsPerPicture,
                    bare.pictures);
        std::printf("  tile path (convert at tile size + paint):  %.3f ms  (%d pictures)  ratio %.3f\n",
                    tile.cpuMsPerPicture, tile.pictures, tile.cpuMsPerPicture / bare.cpuMsPerPicture);
        std::printf("  full-size RGB24, pixmap scaled per frame:  %.3f ms  (%d pictures)  ratio %.3f\n\n",
                    full.cpuMsPerPicture, full.pictures, full.cpuMsPerPicture / bare.cpuMsPerPicture);
    }
    return 0;
}
