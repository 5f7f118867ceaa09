#pragma once

// The camera's side of the stream cipher: ChaCha20 with a 64-bit nonce under
// the key agreed for the session, a fresh 8-byte nonce in front of every frame.

#include <array>
#include <cstdint>
#include <vector>

#include "nal_units.h"

namespace simcam {

using StreamKey = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;

// Partial video layout: nonce, NAL count, table of (offset, length) pairs,
// then the access unit with the 16-byte blocks at o + 32 + 160k of each NAL
// longer than 48 bytes XORed with the first 16 key-stream bytes.
Bytes encipherPartial(const Bytes& accessUnit, const std::vector<NalUnit>& nals, const StreamKey& key);

// Frames shorter than this stay plain in the whole-frame and audio layouts:
// the client takes any frame under 24 bytes as it is.
constexpr std::size_t kMinEncipheredFrame = 24;

// Whole-frame video layout and audio layout: nonce, then every byte XORed
// with the key stream from block 0; a frame under kMinEncipheredFrame bytes
// is returned as it is.
Bytes encipherWhole(const Bytes& plain, const StreamKey& key);

}  // namespace simcam
