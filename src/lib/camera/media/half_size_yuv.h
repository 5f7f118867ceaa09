#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Halves a planar 8-bit 4:2:0 picture in both directions by averaging each
// 2x2 block, a stripe of rows at a time into a buffer it keeps between
// pictures: a stripe stays in the processor's cache on its way to the scaler,
// which takes it as one slice, and the buffer is a few rows instead of a
// quarter of the picture. The converter uses it before scaling a picture down
// to a tile of half its size or less: the scaler then reads a quarter of the
// pixels, and the box average is the better low-pass for such a reduction.
class HalfSizeYuv {
public:
    static constexpr std::size_t kSlack = 256;

    // Whether a width x height picture can be halved (both multiples of 4, so
    // the chroma planes halve exactly).
    static bool canHalve(int width, int height);

    // Halves rows [outY, outY + outRows) of the result of halving the width
    // x height picture (outY and outRows even). Afterwards planes()/strides()
    // describe that stripe: outRows luma rows and outRows / 2 chroma rows of
    // width / 2 and width / 4 pixels.
    void halveStripe(const uint8_t* const src[3], const int srcStride[3], int width, int height, int outY,
                     int outRows);
    const uint8_t* const* planes() const { return planes_; }
    const int* strides() const { return strides_; }
    int width() const { return width_; }    // of the whole halved picture
    int height() const { return height_; }  // of the whole halved picture

    // One plane: dst (w/2 x h/2) from src (w x h); w and h even.
    static void halvePlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride);

private:
    std::vector<uint8_t> buffer_;
    const uint8_t* planes_[4] = {};
    int strides_[4] = {};
    int width_ = 0;
    int height_ = 0;
};
