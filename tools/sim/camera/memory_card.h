#pragma once

// A camera's memory card: several days of recorded stretches (up to 255 s
// each) with gaps between them, made deterministically from the device id so
// that a simulator run shows the same card every time for the same end time.

#include <cstdint>
#include <string>
#include <vector>

#include "sim_camera_spec.h"

namespace simcam {

class MemoryCard {
public:
    static constexpr int kDays = 3;

    // Stretches covering kDays days up to endTime (the last one ends exactly there).
    MemoryCard(const std::string& deviceId, std::uint32_t endTime);

    const std::vector<SimRecording>& records() const { return records_; }

    // The stretch that holds time t, or else the first that starts after it;
    // false when t is past the last one.
    bool locate(std::uint32_t t, std::size_t& index) const;

    // The recordings-list reply: 12-byte header (request code, list length in
    // bytes at 4..7, record count) then 8-byte records. `extra` appends that
    // many more records after the real ones; an `announced` length of 0 or
    // more replaces the true one in the header and the body is cut to it.
    std::vector<std::uint8_t> listReply(int announced, int extra) const;

private:
    std::vector<SimRecording> records_;
};

}  // namespace simcam
