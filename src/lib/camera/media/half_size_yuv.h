#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Halves a planar 8-bit 4:2:0 picture in both directions by averaging each
// 2x2 block, into buffers it keeps between pictures. The converter uses it
// before scaling a picture down to a tile of half its size or less: the
// scaler then reads a quarter of the pixels, and the box average is the
// better low-pass for such a reduction anyway.
class HalfSizeYuv {
public:
    static constexpr std::size_t kSlack = 256;

    // Whether a width x height picture can be halved (both multiples of 4, so
    // the chroma planes halve exactly).
    static bool canHalve(int width, int height);

    // Halves the three planes of a width x height picture. Afterwards
    // planes()/strides() describe the (width/2) x (height/2) result.
    void halve(const uint8_t* const src[3], const int srcStride[3], int width, int height);

    const uint8_t* const* planes() const { return planes_; }
    const int* strides() const { return strides_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // One plane: dst (w/2 x h/2) from src (w x h); w and h even.
    static void halvePlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride);

private:
    std::vector<uint8_t> buffer_;
    const uint8_t* planes_[4] = {};
    int strides_[4] = {};
    int width_ = 0;
    int height_ = 0;
};
