/*
 * Makes the benchmarks' clips with an ffmpeg child process and cuts streams into access units.
 * encode builds ffmpeg's argument list from the codec and preset, runs it and reports success;
 * splitStream feeds a byte stream through libavcodec's parser, collects each unit it emits and
 * flushes the parser at the end.
 */
#include "bench_clip.h"

#include <QProcess>
#include <QStringList>

namespace bench {

bool encode(const QString& path, bool h265, int seconds, const QString& preset) {
    // Overwrite the output, print only errors, and cap the rate at 4M through both maxrate and
    // bufsize.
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
                        preset};
    // The Main profile is set only for x264 with a preset other than ultrafast.
    if (!h265 && preset != QLatin1String("ultrafast")) args << QStringLiteral("-profile:v") << QStringLiteral("main");
    // Both codecs get a key frame every 50 pictures and no B frames, written as a raw elementary
    // stream.
    if (h265)
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-x265-params")
             << QStringLiteral("keyint=50:bframes=0:log-level=error") << QStringLiteral("-f") << QStringLiteral("hevc");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-g") << QStringLiteral("50")
             << QStringLiteral("-bf") << QStringLiteral("0") << QStringLiteral("-f") << QStringLiteral("h264");
    args << path;
    QProcess p;
    // ffmpeg's output and errors appear on this process's own channels.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("ffmpeg"), args);
    // Waits at most 600000 ms, ten minutes; a timeout, a crash or a non-zero exit code all give
    // false.
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::vector<QByteArray> splitStream(const QByteArray& bytes, AVCodecID codec) {
    std::vector<QByteArray> frames;
    AVCodecParserContext* parser = av_parser_init(codec);
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(codec));
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    int left = bytes.size();
    // The loop goes on after all input is consumed, stopping only once a call with nothing left
    // consumes nothing.
    while (true) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used =
            av_parser_parse2(parser, context, &out, &outSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (outSize > 0) frames.emplace_back(reinterpret_cast<const char*>(out), outSize);
        if (left == 0 && outSize == 0 && used == 0) break;
        if (left == 0 && used == 0) break;
    }
    // Flush the last unit.
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser, context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) frames.emplace_back(reinterpret_cast<const char*>(out), outSize);
    av_parser_close(parser);
    avcodec_free_context(&context);
    return frames;
}

}  // namespace bench
