/*
 * Wraps a PictureDecoder and a PictureConverter. init() opens an H.264 or H.265 decoder once.
 * decode() feeds one frame's bytes, after checking the size in its header, and converts the newest
 * picture into an image of that width and height.
 */
#include "camera/media/h26x_video_decoder.h"

#include "camera/media/picture_converter.h"
#include "camera/media/ulo_video_frame.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {
constexpr int kMaxSide = 8192;
}

H26XVideoDecoder::H26XVideoDecoder() : converter_(new PictureConverter) {}

H26XVideoDecoder::~H26XVideoDecoder() = default;

bool H26XVideoDecoder::init(int codecType) {
    // An open decoder is kept, so later calls succeed whatever codecType they pass.
    if (decoder_ && decoder_->isOpen()) return true;
    if (codecType != 0 && codecType != 1) return false;
    decoder_.reset(new PictureDecoder(codecType == 1));
    return decoder_->open(true);
}

QImage H26XVideoDecoder::decode(const ULOVideoFrame* frame) {
    if (!frame || !decoder_ || !decoder_->isOpen()) return QImage();
    // The size comes from the camera's frame header: refuse what no camera sends.
    if (frame->width < 1 || frame->height < 1 || frame->width > kMaxSide || frame->height > kMaxSide) {
        qWarning("invalid picture size %dx%d", frame->width, frame->height);
        return QImage();
    }
    AVFrame* picture = av_frame_alloc();
    if (!picture) {
        qWarning("Could not allocate video frame");
        return QImage();
    }
    QImage image;
    // Never hands the decoder more bytes than the frame holds, even when its header claims more.
    // The decoder copies them into its own padded buffer.
    const int size = qMin(frame->size, int(frame->data.size()));
    if (decoder_->decode(reinterpret_cast<const uint8_t*>(frame->data.constData()), size, picture))
        image = converter_->convert(picture, frame->width, frame->height);
    av_frame_free(&picture);
    return image;
}
