/*
 * Keeps bytes_ in step with the deque on every push, pop and clear; eviction sets a loss mark
 * holding the earliest dropped index, which takeLoss reports once and clears.
 */
#include "iotc/frame_queue.h"

namespace iotc {

void FrameQueue::push(FrameRecord&& frame) {
    bytes_ += cost(frame);
    frames_.push_back(std::move(frame));
    // The new frame can be evicted too: with a bound of 0, each pushed frame is dropped and marked
    // lost.
    while (bytes_ > maxBytes_ && !frames_.empty()) {
        if (!lost_) {
            lost_ = true;
            firstLost_ = frames_.front().index;
        }
        bytes_ -= cost(frames_.front());
        frames_.pop_front();
    }
}

bool FrameQueue::pop(FrameRecord& out) {
    if (frames_.empty()) return false;
    out = std::move(frames_.front());
    frames_.pop_front();
    bytes_ -= cost(out);
    return true;
}

bool FrameQueue::takeLoss(std::uint32_t& firstLost) {
    if (!lost_) return false;
    lost_ = false;
    firstLost = firstLost_;
    return true;
}

void FrameQueue::clear() {
    frames_.clear();
    bytes_ = 0;
    lost_ = false;
}

}  // namespace iotc
