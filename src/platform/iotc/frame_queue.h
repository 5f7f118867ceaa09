#pragma once

// Bounded FIFO of received media frames. When a new frame takes the queue
// over its byte bound, the oldest frames are dropped and counted as lost, so
// a camera that floods cannot grow memory without end. Not thread-safe: the
// owning session guards it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "iotc/wire_protocol.h"

namespace iotc {

struct FrameRecord {
    std::uint32_t index = 0;
    std::array<std::uint8_t, wire::kFrameHeaderSize> header{};
    std::vector<std::uint8_t> data;
};

class FrameQueue {
public:
    // Bookkeeping cost charged per frame on top of its bytes, so that a flood
    // of tiny frames is bounded too.
    static constexpr std::size_t kFrameOverhead = 64;

    explicit FrameQueue(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    void setBound(std::size_t maxBytes) { maxBytes_ = maxBytes; }
    void push(FrameRecord&& frame);
    bool pop(FrameRecord& out);
    // True once after frames were dropped, with the index of the first of them.
    bool takeLoss(std::uint32_t& firstLost);
    bool lossPending() const { return lost_; }
    void clear();
    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return frames_.size(); }

private:
    static std::size_t cost(const FrameRecord& f) { return f.data.size() + kFrameOverhead; }
    std::deque<FrameRecord> frames_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
    bool lost_ = false;
    std::uint32_t firstLost_ = 0;
};

}  // namespace iotc
