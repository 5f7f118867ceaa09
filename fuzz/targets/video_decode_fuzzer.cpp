// VideoBuffer decoding arbitrary bytes as one access unit, H.264 or H.265
// (ULO_FUZZ_H265 picks the codec at build time). Byte 0: bit 0 sends the
// frame through the partial cipher first, as an enciphered camera's frames
// go; the rest is the frame. A second, truncated copy of the frame follows
// on the same decoder, as a damaged repeat would.
#include "support/fuzz_support.h"

#include "camera/media/encoded_frame.h"
#include "camera/media/video_buffer.h"

#include <QImage>

#include <memory>

#ifndef ULO_FUZZ_H265
#define ULO_FUZZ_H265 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    if (size < 2 || size > 512 * 1024) return 0;
    const bool enciphered = data[0] & 1;
    static const QByteArray key(32, '\x33');
    VideoBuffer buffer(ULO_FUZZ_H265, enciphered ? key : QByteArray());
    for (size_t part : {size - 1, (size - 1) / 2}) {
        if (part == 0) break;
        std::unique_ptr<EncodedFrame> frame(EncodedFrame::create(data + 1, int(part)));
        if (!frame) return 0;
        if (enciphered && !buffer.decryptFrame(frame.get(), data[0] & 2)) continue;
        const QImage image = buffer.decodeFrame(frame.get());
        // With no area asked for, a picture comes out at its own size, never larger.
        if (!image.isNull() && (image.width() <= 0 || image.width() > frame->width || image.height() > frame->height))
            __builtin_trap();
    }
    return 0;
}
