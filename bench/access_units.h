/*
 * Cuts an Annex B byte stream into access units with libavcodec's parser. The loop hands the
 * parser the bytes not yet consumed and keeps each unit it emits; a last call with no input
 * flushes the unit the parser still holds.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QByteArray>

#include <vector>

// Access units of an Annex B stream as libavcodec's own parser cuts them.
inline std::vector<QByteArray> splitStream(const QByteArray& bytes, AVCodecID codec) {
    std::vector<QByteArray> frames;
    AVCodecParserContext* parser = av_parser_init(codec);
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(codec));
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    int left = bytes.size();
    while (left > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used =
            av_parser_parse2(parser, context, &out, &outSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        // The unit lies in the parser's own buffer, so it is copied before the next call.
        if (outSize > 0) frames.emplace_back(reinterpret_cast<const char*>(out), outSize);
        if (used == 0 && outSize == 0) break;
    }
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser, context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) frames.emplace_back(reinterpret_cast<const char*>(out), outSize);
    av_parser_close(parser);
    avcodec_free_context(&context);
    return frames;
}
