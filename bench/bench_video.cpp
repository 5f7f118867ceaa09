// Video decoding through VideoBuffer against a bare libavcodec + libswscale
// loop with the same settings (default decoder options, bilinear scaling of
// the decoded picture to 1920x1080 rgb24), on 1080p H.264 and H.265 streams of
// 4 Mbit/s made with ffmpeg at run time; and the cost of removing the partial
// and whole-frame stream cipher per second of such a stream.
//
//   ulo_bench_video [seconds of stream, default 4]

#include "access_units.h"
#include "nal_table.h"

#include "camera/media/encoded_frame.h"
#include "camera/media/stream_cipher.h"
#include "camera/media/video_buffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Every picture is scaled to this size in both loops, and ffmpeg encodes at it; kFps also limits
// the cipher measurement to the first 25 access units.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 25;

// One test stream: its label, which is also its temporary file's name, the decoder ID that picks
// H.265 in VideoBuffer and in libavcodec, and the units splitStream cut from the file.
struct Stream {
    const char* name;
    AVCodecID codec;
    std::vector<QByteArray> frames;  // access units
};

// Runs ffmpeg to write seconds of a synthetic test pattern as a raw elementary stream to path;
// true only if ffmpeg ends within ten minutes with exit code 0.
bool encode(const QString& path, bool h265, int seconds) {
    QStringList args = {QStringLiteral("-y"),
                        QStringLiteral("-v"),
                        QStringLiteral("error"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=%1x%2:rate=%3").arg(kWidth).arg(kHeight).arg(kFps),
                        QStringLiteral("-t"),
                        QString::number(seconds),
                        QStringLiteral("-pix_fmt"),
                        QStringLiteral("yuv420p"),
                        QStringLiteral("-b:v"),
                        QStringLiteral("4M"),
                        QStringLiteral("-maxrate"),
                        QStringLiteral("4M"),
                        QStringLiteral("-bufsize"),
                        QStringLiteral("4M"),
                        QStringLiteral("-preset"),
                        QStringLiteral("ultrafast")};
    // Both encoders get a keyframe every 50 frames, two seconds at 25 fps, and no B-frames, and
    // write a raw stream rather than a container.
    if (h265)
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-x265-params")
             << QStringLiteral("keyint=50:bframes=0:log-level=error") << QStringLiteral("-f") << QStringLiteral("hevc");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-g") << QStringLiteral("50")
             << QStringLiteral("-bf") << QStringLiteral("0") << QStringLiteral("-f") << QStringLiteral("h264");
    args << path;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("ffmpeg"), args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Frames per second through VideoBuffer: decode, convert, queue and take.
double runVideoBuffer(const Stream& s) {
    // The H.265 flag follows the stream's codec; no key is passed.
    VideoBuffer buffer(s.codec == AV_CODEC_ID_HEVC, QByteArray());
    QElapsedTimer timer;
    timer.start();
    int pictures = 0;
    FrameInfo info;
    // A picture counts only when decodeFrame returns a non-null image and takeFrame then returns a
    // non-null one, so the time covers the EncodedFrame copy, decoding, conversion, queueing and
    // taking.
    for (const QByteArray& f : s.frames) {
        EncodedFrame* frame = EncodedFrame::create(f.constData(), f.size());
        const QImage image = buffer.decodeFrame(frame);
        delete frame;
        if (!image.isNull()) {
            buffer.pushFrame(image, info);
            if (!buffer.takeFrame(info).isNull()) ++pictures;
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    return pictures / seconds;
}

// Frames per second of the bare loop: one packet in, pictures out, each
// scaled into one destination image allocated once.
double runBare(const Stream& s) {
    const AVCodec* codec = avcodec_find_decoder(s.codec);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    SwsContext* sws = nullptr;
    int swsW = 0, swsH = 0;
    uint8_t* dst[4] = {};
    int dstStride[4] = {};
    // One RGB24 destination with alignment 1, reused for every picture, so allocation stays out of
    // the timed loop.
    av_image_alloc(dst, dstStride, kWidth, kHeight, AV_PIX_FMT_RGB24, 1);
    std::vector<uint8_t> input;
    QElapsedTimer timer;
    timer.start();
    int pictures = 0;
    for (const QByteArray& f : s.frames) {
        // libavcodec needs AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes past a packet's end, so each
        // unit is copied into a padded buffer while packet->size keeps the unpadded length.
        input.assign(f.constData(), f.constData() + f.size());
        input.resize(std::size_t(f.size()) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = input.data();
        packet->size = f.size();
        avcodec_send_packet(context, packet);
        // Drains every picture the packet made available; a negative return means the decoder
        // wants more input.
        while (avcodec_receive_frame(context, picture) >= 0) {
            // The scaler is built on the first picture and rebuilt only when the decoded size
            // changes; its source format is whatever the decoder outputs.
            if (!sws || swsW != picture->width || swsH != picture->height) {
                sws_freeContext(sws);
                sws = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), kWidth, kHeight,
                                     AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
                swsW = picture->width;
                swsH = picture->height;
            }
            // sws_scale returns the number of rows written, so a positive value counts one
            // converted picture.
            if (sws_scale(sws, picture->data, picture->linesize, 0, picture->height, dst, dstStride) > 0) ++pictures;
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    av_freep(&dst[0]);
    sws_freeContext(sws);
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures / seconds;
}

// Builds a partially enciphered unit: the nonce, one byte with the NAL count capped at 255, then
// for each listed NAL its offset and length as two little-endian 32-bit words, then the unit
// itself.
QByteArray partialFrame(const QByteArray& unit, const QByteArray& key, const QByteArray& nonce) {
    // One 16-byte ChaCha20 keystream block, reused for every enciphered block of every NAL.
    unsigned char ks[16] = {};
    crypto_stream_chacha20(ks, 16, reinterpret_cast<const unsigned char*>(nonce.constData()),
                           reinterpret_cast<const unsigned char*>(key.constData()));
    const auto nals = nalTable(unit);
    QByteArray payload = unit;
    // Within each NAL, 16 bytes are XORed at offsets 32, 192, 352 and so on from its header byte
    // while a block's start is below length minus 16: a 200-byte NAL gets only the block at 32,
    // since 192 is not below 184.
    for (const auto& nal : nals)
        for (qint64 k = 0; 32 + 160 * k < qint64(nal.second) - 16; ++k)
            for (int i = 0; i < 16; ++i)
                payload[int(nal.first + 32 + 160 * k) + i] = char(payload[int(nal.first + 32 + 160 * k) + i] ^ ks[i]);
    QByteArray out = nonce;
    out.append(char(std::min<std::size_t>(nals.size(), 255)));
    for (std::size_t i = 0; i < nals.size() && i < 255; ++i)
        for (quint32 v : {nals[i].first, nals[i].second})
            for (int shift = 0; shift < 32; shift += 8) out.append(char((v >> shift) & 0xff));
    return out + payload;
}

QByteArray wholeFrame(const QByteArray& unit, const QByteArray& key, const QByteArray& nonce) {
    // The output is the nonce followed by the enciphered unit; the XOR writes from byte 8, just
    // past the 8-byte nonces main passes.
    QByteArray out = nonce + unit;
    crypto_stream_chacha20_xor(reinterpret_cast<unsigned char*>(out.data()) + 8,
                               reinterpret_cast<const unsigned char*>(unit.constData()), std::size_t(unit.size()),
                               reinterpret_cast<const unsigned char*>(nonce.constData()),
                               reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

QByteArray random(int n) {
    QByteArray out(n, '\0');
    randombytes_buf(out.data(), std::size_t(n));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // No argument gives 4 seconds; anything atoi reads as below 1, a non-number included, gives 1.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    if (sodium_init() < 0) return 1;
    av_log_set_level(AV_LOG_ERROR);
    QTemporaryDir dir;
    Stream streams[] = {{"H.264", AV_CODEC_ID_H264, {}}, {"H.265", AV_CODEC_ID_HEVC, {}}};
    for (Stream& s : streams) {
        const QString path = dir.filePath(QString::fromLatin1(s.name));
        std::printf("encoding %d s of 1080p %s at 4 Mbit/s...\n", seconds, s.name);
        std::fflush(stdout);
        if (!encode(path, s.codec == AV_CODEC_ID_HEVC, seconds)) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        s.frames = splitStream(bytes, s.codec);
        // Reports the measured bit rate, e.g. 2,000,000 bytes over 4 seconds gives 4.00 Mbit/s.
        std::printf("  %zu frames, %.2f Mbit/s\n", s.frames.size(), bytes.size() * 8.0 / seconds / 1e6);
    }

    std::printf("\nDecode and convert to 1920x1080 RGB888, frames per second (best of 3 runs each):\n");
    for (const Stream& s : streams) {
        double bare = 0;
        double buffer = 0;
        // The two loops alternate within each run and each keeps its highest rate; a ratio below 1
        // means VideoBuffer is slower.
        for (int run = 0; run < 3; ++run) {
            bare = std::max(bare, runBare(s));
            buffer = std::max(buffer, runVideoBuffer(s));
        }
        std::printf("  %s: VideoBuffer %.1f fps, bare libavcodec+libswscale %.1f fps, ratio %.3f\n", s.name, buffer,
                    bare, buffer / bare);
    }

    // Cipher removal for one second of the H.264 stream, against decoding it.
    const Stream& h264 = streams[0];
    const QByteArray key = random(32);
    // At most one second of frames, fewer if the stream is shorter; each frame gets its own random
    // 8-byte nonce in both layouts.
    const std::size_t perSecond = std::min<std::size_t>(h264.frames.size(), kFps);
    std::vector<QByteArray> partial;
    std::vector<QByteArray> whole;
    qint64 bytes = 0;
    for (std::size_t i = 0; i < perSecond; ++i) {
        partial.push_back(partialFrame(h264.frames[i], key, random(8)));
        whole.push_back(wholeFrame(h264.frames[i], key, random(8)));
        bytes += h264.frames[i].size();
    }
    // Each figure is the best of 5 batches of 20 passes over the second.
    VideoBuffer buffer(false, key);
    // Each batch's time is divided by 20, giving milliseconds for one pass; the lowest batch wins,
    // keeping pauses from other work out of the figure.
    auto best = [](const std::function<void()>& pass) {
        double bestMs = 1e30;
        for (int batch = 0; batch < 5; ++batch) {
            QElapsedTimer timer;
            timer.start();
            for (int r = 0; r < 20; ++r) pass();
            bestMs = std::min(bestMs, timer.nsecsElapsed() / 1e6 / 20);
        }
        return bestMs;
    };
    const double partialMs = best([&] {
        for (const QByteArray& f : partial) {
            EncodedFrame* frame = EncodedFrame::create(f.constData(), f.size());
            // The unit is first copied into an EncodedFrame, the same copy the copyMs pass
            // measures alone.
            buffer.decryptFrame(frame, false);
            delete frame;
        }
    });
    const double wholeMs = best([&] {
        for (const QByteArray& f : whole) {
            uint8_t* plain = nullptr;
            int plainLen = 0;
            // The plaintext buffer is freed with std::free only when decryption reports success.
            if (StreamCipher::decryptWholeFrame(reinterpret_cast<const uint8_t*>(f.constData()), f.size(), &plain,
                                                &plainLen, key))
                std::free(plain);
        }
    });
    // The frame copy alone, the part of decryptFrame that is not cipher.
    const double copyMs = best([&] {
        for (const QByteArray& f : partial) delete EncodedFrame::create(f.constData(), f.size());
    });
    // The same first frames the cipher passes use, decoded from the start of the stream.
    Stream oneSecond{"H.264", AV_CODEC_ID_H264,
                     std::vector<QByteArray>(h264.frames.begin(), h264.frames.begin() + long(perSecond))};
    // Turns frames per second into milliseconds for the second, e.g. 25 frames at 250 fps give 100
    // ms; this comes from a single run, not a best of several.
    const double decodeMs = perSecond / runBare(oneSecond) * 1000;

    std::printf("\nCipher removal per second of the H.264 stream (%zu frames, %.0f kB):\n", perSecond, bytes / 1e3);
    std::printf("  partial layout (decryptFrame): %.3f ms (of which frame copies %.3f ms)\n", partialMs, copyMs);
    std::printf("  whole-frame layout:            %.3f ms\n", wholeMs);
    std::printf("  decoding and converting the same second: %.1f ms\n", decodeMs);
    // Ratios below 1 mean removing the cipher costs less than decoding; whole / partial above 1
    // means the whole-frame layout is slower.
    std::printf("  ratio to decoding: partial %.4f, whole %.4f; whole / partial %.2f\n", partialMs / decodeMs,
                wholeMs / decodeMs, wholeMs / partialMs);
    return 0;
}
