#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// One FFmpeg decoder: a context opened with no options and the packet that
// carries each access unit into it. Used by one thread at a time.
class PictureDecoder {
public:
    // Looks the decoder up: H.265 when h265, else H.264. Logs when missing.
    explicit PictureDecoder(bool h265);
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    bool hasCodec() const { return codec_ != nullptr; }
    // Allocates and opens the context unless it is open; logs at critical
    // level when loud, else at warning level.
    bool open(bool loud);
    bool isOpen() const { return context_ != nullptr; }

    // Feeds one access unit and leaves the newest picture it produced in
    // picture. Returns false, after logging, when no picture came out.
    bool decode(const uint8_t* data, int size, AVFrame* picture);

private:
    const AVCodec* codec_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* scratch_ = nullptr;
    std::vector<uint8_t> input_;  // the access unit followed by the padding the decoder may read
};

// Converts decoded pictures to 32-bit RGB (QImage::Format_RGB32, the layout
// the raster painter draws without a further conversion), scaled with the
// area-averaging filter: pictures are only ever made smaller, and for that it
// costs about two thirds of what the bilinear filter does from 1080p to a
// 640x360 tile, with as little aliasing. The scaling context is kept while
// the source size and pixel format and the output size stay the same.
class PictureConverter {
public:
    // reuseImages: a stream of pictures, whose images are written again once
    // every copy of them is gone; otherwise each picture gets a new image.
    explicit PictureConverter(bool reuseImages = false) : reuse_(reuseImages) {}
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // An RGB32 image of outWidth x outHeight (fewer rows when the scaler
    // delivers fewer), or a null image after logging. The image's memory is
    // reused for a later picture once every copy of it is gone.
    QImage convert(const AVFrame* picture, int outWidth, int outHeight);

    // How many scaling contexts were made so far.
    int builds() const { return builds_.load(); }

private:
    static constexpr std::size_t kPoolSize = 4;  // the queued, the shown and the next pictures

    bool prepare(int width, int height, int format, int outWidth, int outHeight);
    // An image of the size whose memory only the converter holds.
    QImage& destination(int width, int height);

    SwsContext* context_ = nullptr;
    int srcWidth_ = 0;
    int srcHeight_ = 0;
    int srcFormat_ = -1;
    int outWidth_ = 0;
    int outHeight_ = 0;
    std::atomic<int> builds_{0};
    const bool reuse_;
    std::vector<QImage> pool_;
    QImage spare_;
};
