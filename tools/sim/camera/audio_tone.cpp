/*
 * Generates the simulated camera's audio tone. nextFrame() steps a running sample counter through
 * a sine wave and emits each sample either as 16-bit little-endian PCM or as one byte from
 * alawEncode(); alawDecode() maps such a byte back to a sample.
 */
#include "audio_tone.h"

#include <cmath>

namespace simcam {

std::uint8_t AudioTone::alawEncode(std::int16_t sample) {
    int pcm = sample >> 3;  // 13-bit magnitude
    std::uint8_t sign = 0x80;
    if (pcm < 0) {
        sign = 0x00;
        pcm = -pcm - 1;
    }
    if (pcm > 0xFFF) pcm = 0xFFF;
    int segment = 0;
    for (int v = pcm >> 5; v > 0 && segment < 7; v >>= 1) ++segment;
    const int mantissa = segment == 0 ? (pcm >> 1) & 0x0F : (pcm >> segment) & 0x0F;
    return static_cast<std::uint8_t>((sign | (segment << 4) | mantissa) ^ 0x55);
}

std::int16_t AudioTone::alawDecode(std::uint8_t code) {
    code ^= 0x55;
    const int segment = (code >> 4) & 0x07;
    int value = ((code & 0x0F) << 4) + 8;
    if (segment != 0) value = (value + 0x100) << (segment - 1);
    return static_cast<std::int16_t>((code & 0x80) ? value : -value);
}

std::vector<std::uint8_t> AudioTone::nextFrame(SimAudioCodec codec) {
    // Frame 48 of each cycle holds 2*160-8 = 312 samples and frame 49 holds 8, so the cycle still
    // totals 50*160 = 8000 samples, one second.
    const std::uint32_t place = frame_++ % kFramesPerCycle;
    const int samples = place == kFramesPerCycle - 1   ? kShortSamples
                        : place == kFramesPerCycle - 2 ? 2 * kSamplesPerFrame - kShortSamples
                                                       : kSamplesPerFrame;
    std::vector<std::uint8_t> out;
    out.reserve(codec == SimAudioCodec::Pcm ? 2 * std::size_t(samples) : std::size_t(samples));
    for (int i = 0; i < samples; ++i, ++sample_) {
        // Taking the counter modulo the rate keeps t in [0,1). Since 440 whole periods fit in one
        // second, the wave has no jump when t wraps.
        const double t = static_cast<double>(sample_ % kSampleRate) / kSampleRate;
        const auto s = static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(2.0 * M_PI * kFrequency * t)));
        if (codec == SimAudioCodec::Pcm) {
            out.push_back(static_cast<std::uint8_t>(s & 0xFF));
            out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
        } else {
            out.push_back(alawEncode(s));
        }
    }
    return out;
}

}  // namespace simcam
