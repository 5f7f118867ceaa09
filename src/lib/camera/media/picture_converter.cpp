#include "camera/media/picture_converter.h"

#include "camera/media/half_size_yuv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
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

PictureConverter::PictureConverter() = default;

PictureConverter::~PictureConverter() = default;

PictureConverter::Stage::~Stage() {
    sws_freeContext(context);
}

bool PictureConverter::Stage::prepare(int width, int height, int format, int outW, int outH, int outFmt,
                                      bool* rebuilt) {
    if (context && width == srcWidth && height == srcHeight && format == srcFormat && outW == outWidth &&
        outH == outHeight && outFmt == outFormat)
        return true;
    sws_freeContext(context);
    context = nullptr;
    srcWidth = width;
    srcHeight = height;
    srcFormat = format;
    outWidth = outW;
    outHeight = outH;
    outFormat = outFmt;
    if (width > 0 && height > 0 && outW > 0 && outH > 0 && format >= 0 && sws_isSupportedInput(AVPixelFormat(format)))
        context = sws_getContext(width, height, AVPixelFormat(format), outW, outH, AVPixelFormat(outFmt), SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
    if (!context) {
        qWarning("Impossible to create scale context for the conversion fmt:%s s:%dx%d -> fmt:%s s:%dx%d",
                 formatName(format), width, height, formatName(outFmt), outW, outH);
        return false;
    }
    if (rebuilt) *rebuilt = true;
    return true;
}

QImage PictureConverter::takeImage(int width, int height) {
    // A picture nobody holds any more (the tile has painted a newer one) is
    // written again: no fresh megabyte to allocate and fault in per frame.
    // It leaves the pool while it is written, so that writing does not copy it.
    for (QImage& image : pool_) {
        if (image.width() == width && image.height() == height && image.isDetached()) return std::move(image);
    }
    // Rows padded to 64 bytes and slack after the last: libswscale's
    // converters write whole vectors past a row's last pixel.
    const int stride = (width * 4 + 63) & ~63;
    const std::size_t bytes = std::size_t(stride) * std::size_t(qMax(height, 0)) + HalfSizeYuv::kSlack;
    auto* data = static_cast<uchar*>(std::calloc(1, bytes));
    if (!data) return QImage();
    QImage image(
        data, width, height, stride, QImage::Format_RGB32, [](void* p) { std::free(p); }, data);
    if (image.isNull()) std::free(data);
    return image;
}

void PictureConverter::keepImage(const QImage& image) {
    for (QImage& slot : pool_) {
        if (slot.isNull() || slot.size() != image.size()) {
            slot = image;
            return;
        }
    }
    if (pool_.size() < kPoolSize) pool_.push_back(image);
}

QImage PictureConverter::convert(const AVFrame* picture, int outWidth, int outHeight) {
    if (!picture) return QImage();
    const uint8_t* const* data = picture->data;
    const int* linesize = picture->linesize;
    int width = picture->width;
    int height = picture->height;
    int format = picture->format;
    const bool planar420 = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
    const uint8_t* scaledPlanes[4] = {};
    int scaledStrides[4] = {};
    if (planar420 && outWidth > 0 && outHeight > 0) {
        // The cost of each later step follows the pixels it reads: halve
        // first, two buffers in turn, each halving reading the last one's.
        int turn = 0;
        while (HalfSizeYuv::canHalve(width, height) && outWidth * 2 <= width && outHeight * 2 <= height) {
            if (!halvers_[turn]) halvers_[turn].reset(new HalfSizeYuv);
            HalfSizeYuv* halver = halvers_[turn].get();
            halver->halve(data, linesize, width, height);
            data = halver->planes();
            linesize = halver->strides();
            width = halver->width();
            height = halver->height();
            turn = 1 - turn;
        }
        if (width != outWidth || height != outHeight) {
            if (!yuvScale_.prepare(width, height, format, outWidth, outHeight, format, nullptr)) return QImage();
            // Padded rows and slack: the scaler writes whole vectors.
            const int cw = (outWidth + 1) / 2;
            const int ch = (outHeight + 1) / 2;
            const int lumaStride = (outWidth + 63) & ~63;
            const int chromaStride = (cw + 63) & ~63;
            const std::size_t luma = std::size_t(lumaStride) * std::size_t(outHeight);
            const std::size_t chroma = std::size_t(chromaStride) * std::size_t(ch);
            const std::size_t needed = luma + 2 * chroma + HalfSizeYuv::kSlack;
            if (scaled_.size() < needed) scaled_.assign(needed, 0);
            uint8_t* planes[4] = {scaled_.data(), scaled_.data() + luma, scaled_.data() + luma + chroma, nullptr};
            int strides[4] = {lumaStride, chromaStride, chromaStride, 0};
            if (sws_scale(yuvScale_.context, data, linesize, 0, height, planes, strides) <= 0) {
                qWarning("sws_scale failed for %dx%d -> %dx%d", width, height, outWidth, outHeight);
                return QImage();
            }
            for (int i = 0; i < 4; ++i) {
                scaledPlanes[i] = planes[i];
                scaledStrides[i] = strides[i];
            }
            data = scaledPlanes;
            linesize = scaledStrides;
            width = outWidth;
            height = outHeight;
        }
    }
    bool rebuilt = false;
    if (!toRgb_.prepare(width, height, format, outWidth, outHeight, AV_PIX_FMT_RGB32, &rebuilt)) return QImage();
    if (rebuilt) ++builds_;
    QImage image = takeImage(outWidth, outHeight);
    if (image.isNull()) {
        qWarning("Could not allocate destination image");
        return QImage();
    }
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(toRgb_.context, data, linesize, 0, height, planes, strides);
    if (rows <= 0) {
        logAvError(rows);
        return QImage();
    }
    if (rows < outHeight) {
        qWarning("sws_scale ouput height:%d < %d", rows, outHeight);
        return image.copy(0, 0, outWidth, rows);
    }
    keepImage(image);
    return image;
}
