#include "nal_units.h"

namespace simcam {

namespace {

// Position of the next 00 00 01 at or after `from`, or `size`.
std::size_t findStartCode(const std::uint8_t* d, std::size_t size, std::size_t from) {
    for (std::size_t i = from; i + 2 < size; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) return i;
    }
    return size;
}

}  // namespace

std::vector<NalUnit> splitNalUnits(const std::uint8_t* data, std::size_t size) {
    std::vector<NalUnit> units;
    std::size_t sc = findStartCode(data, size, 0);
    while (sc < size) {
        const std::size_t begin = sc + 3;
        std::size_t next = findStartCode(data, size, begin);
        std::size_t end = next;
        // A four-byte start code leaves its leading zero at the end of the unit before.
        if (next < size && end > begin && data[end - 1] == 0) --end;
        if (end > begin) units.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)});
        sc = next;
    }
    return units;
}

int nalType(SimVideoCodec codec, std::uint8_t firstByte) {
    return codec == SimVideoCodec::H264 ? (firstByte & 0x1F) : ((firstByte >> 1) & 0x3F);
}

bool isAccessUnitDelimiter(SimVideoCodec codec, std::uint8_t firstByte) {
    return nalType(codec, firstByte) == (codec == SimVideoCodec::H264 ? 9 : 35);
}

bool isKeyPicture(SimVideoCodec codec, std::uint8_t firstByte) {
    const int t = nalType(codec, firstByte);
    return codec == SimVideoCodec::H264 ? t == 5 : (t >= 16 && t <= 23);
}

}  // namespace simcam
