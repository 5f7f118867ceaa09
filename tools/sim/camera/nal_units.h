#pragma once

// Annex B parsing of the clips: NAL units and access units.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim_camera_spec.h"

namespace simcam {

struct NalUnit {
    std::uint32_t offset = 0;  // first byte after the start code
    std::uint32_t length = 0;  // up to the next start code
};

std::vector<NalUnit> splitNalUnits(const std::uint8_t* data, std::size_t size);
// The NAL type of a unit's first byte.
int nalType(SimVideoCodec codec, std::uint8_t firstByte);
bool isAccessUnitDelimiter(SimVideoCodec codec, std::uint8_t firstByte);
bool isKeyPicture(SimVideoCodec codec, std::uint8_t firstByte);

}  // namespace simcam
