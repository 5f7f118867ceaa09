/*
 * Averages each 2x2 block of a 4:2:0 picture's three planes into a kept buffer, one stripe of
 * output rows at a time. halveStripe() grows the buffer, lays the halved planes in it with padded
 * strides and publishes them through planes() and strides() until the next call. halvePlane()
 * averages one plane: sixteen outputs per step with SSE2, then one at a time.
 */
#include "camera/media/half_size_yuv.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool HalfSizeYuv::canHalve(int width, int height) {
    return width >= 4 && height >= 4 && width % 4 == 0 && height % 4 == 0;
}

void HalfSizeYuv::halvePlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride) {
    const int outW = w / 2;
    for (int y = 0; y < h / 2; ++y) {
        const uint8_t* r0 = src + std::size_t(2 * y) * std::size_t(srcStride);
        const uint8_t* r1 = r0 + srcStride;
        uint8_t* d = dst + std::size_t(y) * std::size_t(dstStride);
        int x = 0;
#if defined(__SSE2__)
        // 16 output pixels from 32 input pixels of each row.
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        // Each pass reads 32 bytes of each source row. The scalar loop below finishes the last
        // outW % 16 pixels, or every pixel without SSE2.
        for (; x + 16 <= outW; x += 16) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * x));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * x + 16));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 2 * x));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 2 * x + 16));
            // Sum of each 2x2 block in 16 bits: even + odd columns of both rows.
            const __m128i s0 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a0, lowBytes), _mm_srli_epi16(a0, 8)),
                                             _mm_add_epi16(_mm_and_si128(b0, lowBytes), _mm_srli_epi16(b0, 8)));
            const __m128i s1 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a1, lowBytes), _mm_srli_epi16(a1, 8)),
                                             _mm_add_epi16(_mm_and_si128(b1, lowBytes), _mm_srli_epi16(b1, 8)));
            const __m128i two = _mm_set1_epi16(2);
            // Adding 2 before dividing by 4 rounds to nearest, like the scalar loop. A sum is at
            // most 1020, so 16 bits hold it and the pack never saturates.
            const __m128i avg0 = _mm_srli_epi16(_mm_add_epi16(s0, two), 2);
            const __m128i avg1 = _mm_srli_epi16(_mm_add_epi16(s1, two), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(avg0, avg1));
        }
#endif
        // Worked: 10 + 11 + 12 + 13 = 46, plus 2 is 48, and shifting right by 2 gives 12.
        for (; x < outW; ++x) d[x] = uint8_t((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) >> 2);
    }
}

void HalfSizeYuv::halveStripe(const uint8_t* const src[3], const int srcStride[3], int width, int height, int outY,
                              int outRows) {
    width_ = width / 2;
    height_ = height / 2;
    const int cw = width_ / 2;
    // Clamps the stripe to the halved picture: outY 528 and outRows 16 with height_ 540 give 12
    // rows. A negative outRows gives none.
    const int rows = outRows < 0 ? 0 : (outY + outRows > height_ ? height_ - outY : outRows);
    // Rows padded to 64 bytes and slack at the end: libswscale's SIMD reads
    // whole vectors past a row's last pixel.
    const int lumaStride = (width_ + 63) & ~63;
    const int chromaStride = (cw + 63) & ~63;
    const std::size_t luma = std::size_t(lumaStride) * std::size_t(rows);
    const std::size_t chroma = std::size_t(chromaStride) * std::size_t(rows / 2);
    const std::size_t needed = luma + 2 * chroma + kSlack;
    if (buffer_.size() < needed) buffer_.resize(needed);
    uint8_t* y = buffer_.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + chroma;
    const std::size_t srcY = std::size_t(2 * outY);
    const std::size_t srcC = std::size_t(outY);  // chroma rows of the source: half the luma rows
    halvePlane(src[0] + srcY * std::size_t(srcStride[0]), srcStride[0], width, 2 * rows, y, lumaStride);
    // The source chroma planes are width / 2 wide, and rows of them halve to rows / 2 chroma rows
    // of width / 4.
    halvePlane(src[1] + srcC * std::size_t(srcStride[1]), srcStride[1], width / 2, rows, u, chromaStride);
    halvePlane(src[2] + srcC * std::size_t(srcStride[2]), srcStride[2], width / 2, rows, v, chromaStride);
    planes_[0] = y;
    planes_[1] = u;
    planes_[2] = v;
    planes_[3] = nullptr;
    strides_[0] = lumaStride;
    strides_[1] = chromaStride;
    strides_[2] = chromaStride;
    strides_[3] = 0;
}
