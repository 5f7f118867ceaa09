#include "camera/media/picture_converter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <sys/mman.h>

#include <algorithm>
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

void PictureDecoder::close() {
    avcodec_free_context(&context_);
    skipNonReference_ = false;
    std::vector<uint8_t>().swap(input_);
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

static_assert(PictureDecoder::kInputPadding >= AV_INPUT_BUFFER_PADDING_SIZE, "the decoder reads past the end");

bool PictureDecoder::decode(const uint8_t* data, int size, AVFrame* picture, bool padded) {
    if (!context_ || !picture) return false;
    if (!data || size <= 0) {
        qWarning("Error while decoding frame:%d", AVERROR_INVALIDDATA);
        return false;
    }
    if (padded) {
        packet_->data = const_cast<uint8_t*>(data);
    } else {
        input_.resize(std::size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(input_.data(), data, std::size_t(size));
        std::memset(input_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        packet_->data = input_.data();
    }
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
        // A picture left out on purpose is no error.
        if (!skipNonReference_ || rc != AVERROR(EAGAIN)) qWarning("Error while decoding frame:%d", rc);
        return false;
    }
    return true;
}

void PictureDecoder::setShortcuts(bool skipLoopFilter, bool skipNonReference) {
    skipNonReference_ = skipNonReference;
    if (!context_) return;
    context_->skip_loop_filter = skipLoopFilter ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
    context_->skip_frame = skipNonReference ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

void PictureDecoder::restart() {
    if (context_) avcodec_flush_buffers(context_);
}

PictureConverter::~PictureConverter() {
    sws_freeContext(context_);
    sws_freeContext(yuvScale_);
    sws_freeContext(yuvColour_);
}

void PictureConverter::release() {
    sws_freeContext(context_);
    sws_freeContext(yuvScale_);
    sws_freeContext(yuvColour_);
    context_ = yuvScale_ = yuvColour_ = nullptr;
    twoStage_ = false;
    srcWidth_ = srcHeight_ = outWidth_ = outHeight_ = 0;
    srcFormat_ = -1;
    std::vector<uint8_t>().swap(yuv_);
    half_ = HalfSizeYuv();
    std::vector<QImage>().swap(pool_);
    spare_ = QImage();
}

bool PictureConverter::prepareTwoStage(int width, int height, int format, int outWidth, int outHeight) {
    const bool planar420 = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
    if (!planar420 || outWidth < 2 || outHeight < 2 || outWidth > width || outHeight > height ||
        (outWidth == width && outHeight == height))
        return false;
    // Below a quarter of the size the area scaler writing RGB averages closer.
    if (outWidth * 4 <= width || outHeight * 4 <= height) return false;
    halve_ = HalfSizeYuv::canHalve(width, height) && outWidth * 2 <= width && outHeight * 2 <= height;
    const int w = halve_ ? width / 2 : width;
    const int h = halve_ ? height / 2 : height;
    const AVPixelFormat f = AVPixelFormat(format);
    yuvScale_ = sws_getContext(w, h, f, outWidth, outHeight, f, SWS_AREA, nullptr, nullptr, nullptr);
    yuvColour_ = sws_getContext(outWidth, outHeight, f, outWidth, outHeight, AV_PIX_FMT_RGB32, SWS_POINT, nullptr,
                                nullptr, nullptr);
    if (!yuvScale_ || !yuvColour_) {
        sws_freeContext(yuvScale_);
        sws_freeContext(yuvColour_);
        yuvScale_ = yuvColour_ = nullptr;
        return false;
    }
    // Rows padded to 64 bytes, and slack after the last: the scaler's vector
    // code reads and writes whole vectors past a row's end.
    const int chromaWidth = (outWidth + 1) / 2;
    const int bandRows = std::min(outHeight, kBandRows);
    yuvStrides_[0] = (outWidth + 63) & ~63;
    yuvStrides_[1] = yuvStrides_[2] = (chromaWidth + 63) & ~63;
    const std::size_t luma = std::size_t(yuvStrides_[0]) * std::size_t(bandRows);
    const std::size_t chroma = std::size_t(yuvStrides_[1]) * std::size_t((bandRows + 1) / 2);
    yuv_.assign(luma + 2 * chroma + HalfSizeYuv::kSlack, 0);
    yuvPlanes_[0] = yuv_.data();
    yuvPlanes_[1] = yuvPlanes_[0] + luma;
    yuvPlanes_[2] = yuvPlanes_[1] + chroma;
    return true;
}

int PictureConverter::scaleSlice(const uint8_t* const planes[], const int strides[], int y, int rows, uint8_t* rgb,
                                 int rgbStride) {
    // The scaler writes row r of its picture at planes + r * stride: aimed so
    // that the band's first row is row convertedRows_ (an even row, whose
    // chroma row is its half).
    const std::ptrdiff_t lumaBack = std::ptrdiff_t(convertedRows_) * yuvStrides_[0];
    const std::ptrdiff_t chromaBack = std::ptrdiff_t(convertedRows_ / 2) * yuvStrides_[1];
    uint8_t* scaled[4] = {yuvPlanes_[0] - lumaBack, yuvPlanes_[1] - chromaBack, yuvPlanes_[2] - chromaBack, nullptr};
    const int out = sws_scale(yuvScale_, planes, strides, y, rows, scaled, yuvStrides_);
    if (out < 0) return out;
    scaledRows_ += out;
    // Whole pairs of rows into RGB, and the last row of the picture.
    int ready = scaledRows_ - convertedRows_;
    if (scaledRows_ < outHeight_) ready &= ~1;
    if (ready <= 0) return 0;
    uint8_t* rgbPlanes[4] = {rgb, nullptr, nullptr, nullptr};
    int rgbStrides[4] = {rgbStride, 0, 0, 0};
    const int rc = sws_scale(yuvColour_, yuvPlanes_, yuvStrides_, convertedRows_, ready, rgbPlanes, rgbStrides);
    if (rc < 0) return rc;
    convertedRows_ += ready;
    if (scaledRows_ > convertedRows_) {
        // An odd row waits for its pair at the band's top, with its chroma row.
        std::memmove(yuvPlanes_[0], yuvPlanes_[0] + std::size_t(ready) * std::size_t(yuvStrides_[0]),
                     std::size_t(yuvStrides_[0]));
        for (int p = 1; p < 3; ++p)
            std::memmove(yuvPlanes_[p], yuvPlanes_[p] + std::size_t(ready / 2) * std::size_t(yuvStrides_[p]),
                         std::size_t(yuvStrides_[p]));
    }
    return 0;
}

int PictureConverter::scaleTwoStage(const AVFrame* picture, uint8_t* rgb, int rgbStride) {
    scaledRows_ = convertedRows_ = 0;
    // Stripes of the (halved) picture go to the scaler as slices, top to bottom.
    if (halve_) {
        const int halfHeight = picture->height / 2;
        for (int y = 0; y < halfHeight; y += kStripeRows) {
            const int stripe = std::min(kStripeRows, halfHeight - y);
            half_.halveStripe(picture->data, picture->linesize, picture->width, picture->height, y, stripe);
            const int rc = scaleSlice(half_.planes(), half_.strides(), y, stripe, rgb, rgbStride);
            if (rc < 0) return rc;
        }
    } else {
        for (int y = 0; y < picture->height; y += kFullStripeRows) {
            const int stripe = std::min(kFullStripeRows, picture->height - y);
            const uint8_t* planes[4] = {picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0],
                                        picture->data[1] + std::ptrdiff_t(y / 2) * picture->linesize[1],
                                        picture->data[2] + std::ptrdiff_t(y / 2) * picture->linesize[2], nullptr};
            const int rc = scaleSlice(planes, picture->linesize, y, stripe, rgb, rgbStride);
            if (rc < 0) return rc;
        }
    }
    return convertedRows_;
}

bool PictureConverter::prepare(int width, int height, int format, int outWidth, int outHeight) {
    if ((context_ || twoStage_) && width == srcWidth_ && height == srcHeight_ && format == srcFormat_ &&
        outWidth == outWidth_ && outHeight == outHeight_)
        return true;
    sws_freeContext(context_);
    context_ = nullptr;
    sws_freeContext(yuvScale_);
    sws_freeContext(yuvColour_);
    yuvScale_ = yuvColour_ = nullptr;
    twoStage_ = false;
    srcWidth_ = width;
    srcHeight_ = height;
    srcFormat_ = format;
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    twoStage_ = prepareTwoStage(width, height, format, outWidth, outHeight);
    if (!twoStage_ && width > 0 && height > 0 && outWidth > 0 && outHeight > 0 && format >= 0 &&
        sws_isSupportedInput(AVPixelFormat(format)))
        context_ = sws_getContext(width, height, AVPixelFormat(format), outWidth, outHeight, AV_PIX_FMT_RGB32, SWS_AREA,
                                  nullptr, nullptr, nullptr);
    if (!context_ && !twoStage_) {
        qWarning("Impossible to create scale context for the conversion fmt:%s s:%dx%d -> fmt:%s s:%dx%d",
                 formatName(format), width, height, formatName(AV_PIX_FMT_RGB32), outWidth, outHeight);
        return false;
    }
    ++builds_;
    return true;
}

namespace {

struct Mapping {
    void* address;
    std::size_t bytes;
};

void unmapImage(void* info) {
    auto* m = static_cast<Mapping*>(info);
    munmap(m->address, m->bytes);
    delete m;
}

// An RGB32 image whose rows are padded to whole groups of 16 pixels, with
// slack after the last: the unscaled YUV to RGB converter writes whole
// groups of 8 pixels, past a row's last pixel when the width is not a
// multiple of them. Its memory is mapped for it alone and goes back to the
// system when the last copy is gone: from the heap, the pictures of a burst
// that outgrew the pool would stay resident for ever.
QImage paddedImage(int width, int height) {
    if (width <= 0 || height <= 0) return QImage();
    const qsizetype stride = qsizetype((width + 15) & ~15) * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(height) + HalfSizeYuv::kSlack;
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return QImage();
    return QImage(static_cast<uchar*>(data), width, height, stride, QImage::Format_RGB32, unmapImage,
                  new Mapping{data, bytes});
}

}  // namespace

QImage& PictureConverter::destination(int width, int height) {
    // An image that nobody holds any more (the GUI thread has painted a newer
    // one and let it go) is written again instead of allocating a new one.
    if (!reuse_) return spare_ = paddedImage(width, height);
    // The last holder's reads of the pixels come before its release of the
    // image; the fence orders our writes after them.
    for (QImage& image : pool_)
        if (image.isDetached() && image.width() == width && image.height() == height) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return image;
        }
    for (QImage& image : pool_)
        if (image.isDetached()) return image = paddedImage(width, height);
    if (pool_.size() < kPoolSize) {
        pool_.push_back(paddedImage(width, height));
        return pool_.back();
    }
    // Every pooled image is still queued or shown: one of its own.
    spare_ = paddedImage(width, height);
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
    const int rows = twoStage_
                         ? scaleTwoStage(picture, planes[0], strides[0])
                         : sws_scale(context_, picture->data, picture->linesize, 0, picture->height, planes, strides);
    if (rows <= 0) {
        logAvError(rows);
        return QImage();
    }
    QImage out = rows < outHeight ? image.copy(0, 0, outWidth, rows) : image;
    if (rows < outHeight) qWarning("sws_scale ouput height:%d < %d", rows, outHeight);
    spare_ = QImage();  // an image outside the pool belongs to the caller alone
    return out;
}
