#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class HalfSizeYuv;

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
// the raster painter draws without a further conversion), scaled to the
// size asked for. Planar 4:2:0 pictures, the cameras' own, take the cheap
// road: halved by box averages while the output is at most half their size,
// scaled in YUV if still needed, then turned into RGB by libswscale's
// unscaled (SIMD) converter. Other formats are scaled and converted in one
// bilinear step. Contexts are kept while sizes and formats stay the same.
class PictureConverter {
public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // A new RGB32 image of outWidth x outHeight (fewer rows when the scaler
    // delivers fewer), or a null image after logging.
    QImage convert(const AVFrame* picture, int outWidth, int outHeight);

    // How many RGB conversion contexts were made so far.
    int builds() const { return builds_.load(); }

private:
    // Images written in turn; more than the queue holds plus what the tile keeps.
    static constexpr std::size_t kPoolSize = 16;
    QImage takeImage(int width, int height);
    void keepImage(const QImage& image);

    // One libswscale context and what it was made for.
    struct Stage {
        SwsContext* context = nullptr;
        int srcWidth = 0;
        int srcHeight = 0;
        int srcFormat = -1;
        int outWidth = 0;
        int outHeight = 0;
        int outFormat = -1;
        // Keeps or remakes the context; false (after logging) when impossible.
        bool prepare(int width, int height, int format, int outW, int outH, int outFmt, bool* rebuilt);
        ~Stage();
    };

    Stage yuvScale_;  // 4:2:0 to 4:2:0 at the output size
    Stage toRgb_;     // to RGB32 at the output size
    std::vector<uint8_t> scaled_;
    std::atomic<int> builds_{0};
    std::unique_ptr<HalfSizeYuv> halvers_[2];
    std::vector<QImage> pool_;
};
