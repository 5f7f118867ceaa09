#include "camera/media/picture_converter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

const char* formatName(int format) {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(format));
    return name ? name : "none";
}

void logAvError(int code) {
    char text[1024] = {};
    av_strerror(code, text, sizeof(text));
    qWarning("%s", text);
}

}  // namespace

PictureDecoder::PictureDecoder(bool h265) {
    codec_ = avcodec_find_decoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!codec_) qWarning(h265 ? "Codec not found H265 Coder" : "Codec not found H264 Coder");
    packet_ = av_packet_alloc();
    scratch_ = av_frame_alloc();
}

PictureDecoder::~PictureDecoder() {
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
    av_frame_free(&scratch_);
}

bool PictureDecoder::open(bool loud) {
    if (context_) return true;
    if (!codec_ || !packet_ || !scratch_) return false;
    context_ = avcodec_alloc_context3(codec_);
    if (!context_) {
        if (loud)
            qCritical("Could not allocate video codec context");
        else
            qWarning("Could not allocate video codec context");
        return false;
    }
    const int rc = avcodec_open2(context_, codec_, nullptr);
    if (rc < 0) {
        avcodec_free_context(&context_);
        if (loud)
            qCritical("avcodec_open2 failed, %d", rc);
        else
            qWarning("Could not open codec");
        return false;
    }
    return true;
}

bool PictureDecoder::decode(const uint8_t* data, int size, AVFrame* picture) {
    if (!context_ || !picture) return false;
    if (!data || size <= 0) {
        qWarning("Error while decoding frame:%d", AVERROR_INVALIDDATA);
        return false;
    }
    input_.resize(std::size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(input_.data(), data, std::size_t(size));
    std::memset(input_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->data = input_.data();
    packet_->size = size;

    int rc = avcodec_send_packet(context_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        qWarning("Error while decoding frame:%d", rc);
        return false;
    }
    // Drain everything the packet released and keep the newest picture.
    bool got = false;
    while ((rc = avcodec_receive_frame(context_, scratch_)) >= 0) {
        av_frame_unref(picture);
        av_frame_move_ref(picture, scratch_);
        got = true;
    }
    if (!got) {
        qWarning("Error while decoding frame:%d", rc);
        return false;
    }
    return true;
}

PictureConverter::~PictureConverter() {
    sws_freeContext(context_);
}

bool PictureConverter::prepare(int width, int height, int format, int outWidth, int outHeight) {
    if (context_ && width == srcWidth_ && height == srcHeight_ && format == srcFormat_ && outWidth == outWidth_ &&
        outHeight == outHeight_)
        return true;
    sws_freeContext(context_);
    context_ = nullptr;
    srcWidth_ = width;
    srcHeight_ = height;
    srcFormat_ = format;
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    if (width > 0 && height > 0 && outWidth > 0 && outHeight > 0 && format >= 0 &&
        sws_isSupportedInput(AVPixelFormat(format)))
        context_ = sws_getContext(width, height, AVPixelFormat(format), outWidth, outHeight, AV_PIX_FMT_RGB32, SWS_AREA,
                                  nullptr, nullptr, nullptr);
    if (!context_) {
        qWarning("Impossible to create scale context for the conversion fmt:%s s:%dx%d -> fmt:%s s:%dx%d",
                 formatName(format), width, height, formatName(AV_PIX_FMT_RGB32), outWidth, outHeight);
        return false;
    }
    ++builds_;
    return true;
}

QImage& PictureConverter::destination(int width, int height) {
    // An image that nobody holds any more (the GUI thread has painted a newer
    // one and let it go) is written again instead of allocating a new one.
    if (!reuse_) return spare_ = QImage(width, height, QImage::Format_RGB32);
    // The last holder's reads of the pixels come before its release of the
    // image; the fence orders our writes after them.
    for (QImage& image : pool_)
        if (image.isDetached() && image.width() == width && image.height() == height) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return image;
        }
    for (QImage& image : pool_)
        if (image.isDetached()) return image = QImage(width, height, QImage::Format_RGB32);
    if (pool_.size() < kPoolSize) {
        pool_.emplace_back(width, height, QImage::Format_RGB32);
        return pool_.back();
    }
    // Every pooled image is still queued or shown: one of its own.
    spare_ = QImage(width, height, QImage::Format_RGB32);
    return spare_;
}

QImage PictureConverter::convert(const AVFrame* picture, int outWidth, int outHeight) {
    if (!picture || !prepare(picture->width, picture->height, picture->format, outWidth, outHeight)) return QImage();
    QImage& image = destination(outWidth, outHeight);
    if (image.isNull()) {
        qWarning("Could not allocate destination image");
        return QImage();
    }
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(context_, picture->data, picture->linesize, 0, picture->height, planes, strides);
    if (rows <= 0) {
        logAvError(rows);
        return QImage();
    }
    QImage out = rows < outHeight ? image.copy(0, 0, outWidth, rows) : image;
    if (rows < outHeight) qWarning("sws_scale ouput height:%d < %d", rows, outHeight);
    spare_ = QImage();  // an image outside the pool belongs to the caller alone
    return out;
}
