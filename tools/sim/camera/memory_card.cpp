/*
 * Builds a simulated memory card's recordings from a random generator seeded with the device id,
 * finds the stretch that covers a time, and serialises the list into the reply sent to clients.
 * Each record is packed as 8 little-endian bytes, which listReply relies on to count records.
 */
#include "memory_card.h"

#include <algorithm>
#include <random>

namespace simcam {

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Record layout: start as 4 bytes, then length, first marker, second marker and a zero byte, 8
// bytes in all.
void putRecord(std::vector<std::uint8_t>& out, const SimRecording& r) {
    putU32(out, r.start);
    out.push_back(r.length);
    out.push_back(r.firstMarker);
    out.push_back(r.secondMarker);
    out.push_back(0);
}

}  // namespace

MemoryCard::MemoryCard(const std::string& deviceId, std::uint32_t endTime) {
    std::seed_seq seed(deviceId.begin(), deviceId.end());
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    // Built backwards from the end, then put in time order.
    const std::uint32_t begin = endTime - kDays * 24u * 3600u;
    std::uint32_t end = endTime;
    // Since a length is at most 255, every stretch starts after begin.
    while (end > begin + 255) {
        SimRecording r;
        r.length = static_cast<std::uint8_t>(pick(20, 255));
        r.start = end - r.length;
        const int kind = pick(0, 99);
        // kind 0..14 (15%) sets only secondMarker and 15..44 (30%) only firstMarker; the rest
        // carry neither, and none carries both.
        r.secondMarker = kind < 15 ? 1 : 0;
        r.firstMarker = (kind >= 15 && kind < 45) ? 1 : 0;
        records_.push_back(r);
        // A third of the stretches follow the previous one without a gap.
        end = r.start - (pick(0, 2) == 0 ? 0 : static_cast<std::uint32_t>(pick(60, 1800)));
    }
    std::reverse(records_.begin(), records_.end());
}

// Linear scan over the time-ordered records: the first one ending after t. A t in a gap yields the
// stretch after the gap.
bool MemoryCard::locate(std::uint32_t t, std::size_t& index) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (t < records_[i].start + records_[i].length) {
            index = i;
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> MemoryCard::listReply(int announced, int extra) const {
    std::vector<std::uint8_t> body;
    body.reserve(8 * (records_.size() + static_cast<std::size_t>(std::max(extra, 0))));
    for (const SimRecording& r : records_) putRecord(body, r);
    // Extras continue from the last real stretch, 60 s each, back to back; on an empty card they
    // start at 0.
    SimRecording more = records_.empty() ? SimRecording{} : records_.back();
    for (int i = 0; i < extra; ++i) {
        more.start += more.length;
        more.length = 60;
        putRecord(body, more);
    }
    std::uint32_t length = static_cast<std::uint32_t>(body.size());
    if (announced >= 0) {
        length = static_cast<std::uint32_t>(announced);
        // A shorter announced length cuts the body, and the count below is taken from the cut
        // body, rounded down: with 3 records and announced 20, the body is 20 bytes and the count
        // is 2. A longer one leaves the body whole.
        if (body.size() > length) body.resize(length);
    }
    std::vector<std::uint8_t> out;
    out.reserve(12 + body.size());
    putU32(out, 6);
    putU32(out, length);
    putU32(out, static_cast<std::uint32_t>(body.size() / 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace simcam
