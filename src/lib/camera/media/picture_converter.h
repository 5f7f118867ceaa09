#pragma once

#include "camera/media/half_size_yuv.h"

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
    // Frees the context and its pictures; the next open() starts afresh.
    void close();
    // Allocates and opens the context unless it is open; logs at critical
    // level when loud, else at warning level.
    bool open(bool loud);
    bool isOpen() const { return context_ != nullptr; }

    // Feeds one access unit and leaves the newest picture it produced in
    // picture. Returns false, after logging, when no picture came out.
    // padded: the bytes are followed by kInputPadding zero bytes that the
    // decoder may read, so they need no copy of their own.
    static constexpr int kInputPadding = 64;
    bool decode(const uint8_t* data, int size, AVFrame* picture, bool padded = false);

    // Work the decoder may leave out to keep up: the in-loop deblocking of
    // all but key frames, and the pictures no other refers to (which then
    // come out of decode() as false, without a log line).
    void setShortcuts(bool skipLoopFilter, bool skipNonReference);

    // Forgets the pictures held for reference and output: the next access
    // unit, a key frame, starts the stream anew.
    void restart();

private:
    const AVCodec* codec_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* scratch_ = nullptr;
    std::vector<uint8_t> input_;  // the access unit followed by the padding the decoder may read
    bool skipNonReference_ = false;
};

// Converts decoded pictures to 32-bit RGB (QImage::Format_RGB32, the layout
// the raster painter draws without a further conversion), made smaller with
// area averaging. A 4:2:0 picture shown at more than a quarter of its size
// is scaled in YUV to the tile and only then turned into RGB by the unscaled
// converter: half the cost of the scaler writing RGB itself. It goes through
// in stripes: the rows the scaler gives for each stripe of the picture are
// turned into RGB at once, so that the YUV in between is a band of a few
// dozen rows, not a picture of the tile's size. At half its size or less (a
// 1080p camera in a 2x2 or 3x3 grid) it is first halved by 2x2 box averages,
// so that the scaler reads a quarter of the pixels. Smaller tiles and other
// pictures go through the area scaler into RGB directly. The scaling
// contexts are kept while the source size and pixel format and the output
// size stay the same.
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

    // Lets go of the scaling contexts and every picture it holds (images
    // still held elsewhere stay valid with their holders); the next convert()
    // builds what it needs again.
    void release();

private:
    // The shown and the next picture: the tile takes each picture within a
    // tick (25 ms) of its arrival, before the next one is decoded (40 ms at
    // 25 frames a second). A picture still queued, or a burst, gets images of
    // its own that go back to the system once let go.
    static constexpr std::size_t kPoolSize = 2;
    static constexpr int kStripeRows = 16;  // rows of the halved picture per slice
    // Rows of the picture per slice when it is scaled without halving.
    static constexpr int kFullStripeRows = 2 * kStripeRows;
    // Rows of the scaled picture the band holds: those of one slice (at most
    // as many as the slice's, the scaler only makes pictures smaller), the
    // rows its filter held back from the slice before, and an odd row left
    // from the slice before (RGB is made of whole pairs of rows, which share
    // their chroma row).
    static constexpr int kBandRows = kFullStripeRows + 16 + 2;

    bool prepare(int width, int height, int format, int outWidth, int outHeight);
    // The path through a smaller YUV picture: true when it applies, with its
    // contexts ready.
    bool prepareTwoStage(int width, int height, int format, int outWidth, int outHeight);
    int scaleTwoStage(const AVFrame* picture, uint8_t* rgb, int rgbStride);
    // One slice of the scaler's input through both stages; a negative error code on failure.
    int scaleSlice(const uint8_t* const planes[], const int strides[], int y, int rows, uint8_t* rgb, int rgbStride);
    // An image of the size whose memory only the converter holds.
    QImage& destination(int width, int height);

    SwsContext* context_ = nullptr;
    SwsContext* yuvScale_ = nullptr;   // (halved) picture -> output size, in YUV
    SwsContext* yuvColour_ = nullptr;  // output size, YUV -> RGB32
    bool twoStage_ = false;
    bool halve_ = false;
    HalfSizeYuv half_;
    std::vector<uint8_t> yuv_;  // a band of the scaled YUV picture, rows padded
    int yuvStrides_[4] = {};
    uint8_t* yuvPlanes_[4] = {};
    int scaledRows_ = 0;     // of the picture under way: rows the scaler gave
    int convertedRows_ = 0;  // and those of them in RGB; the band starts there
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
