#pragma once

// A steady 440 Hz tone, 8000 samples per second, mono, mostly in 20 ms
// frames: 160 G.711 A-law bytes or 320 bytes of 16-bit little-endian PCM.
// Once a second (every 50th frame) the frame is a short one of 8 samples,
// 8 or 16 bytes, as a camera sends at the end of a buffer; the frame before
// it carries the rest of both, so the 50 frames hold one second of sound.
// Frames that short go out plain even from a camera with a stream key.

#include <cstdint>
#include <vector>

#include "sim_camera_spec.h"

namespace simcam {

class AudioTone {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kSamplesPerFrame = 160;
    static constexpr int kFrequency = 440;
    static constexpr int kAmplitude = 8000;
    static constexpr int kFramesPerCycle = 50;
    static constexpr int kShortSamples = 8;

    std::vector<std::uint8_t> nextFrame(SimAudioCodec codec);

    static std::uint8_t alawEncode(std::int16_t sample);
    static std::int16_t alawDecode(std::uint8_t code);

private:
    std::uint32_t sample_ = 0;
    std::uint32_t frame_ = 0;
};

}  // namespace simcam
