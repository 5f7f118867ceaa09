#pragma once

#include "camera/media/frame_info.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <map>
#include <vector>

// Figures about the pictures the tiles show, for the benchmarks. Nothing is
// collected unless a collector is installed; then each tile reports every
// picture it hands to its surface, with itself as the source. GUI thread
// only, apart from nowMs().
class FrameStats {
public:
    static constexpr std::size_t kMaxAges = 1 << 20;

    // The clock of FrameInfo::receivedMs.
    static qint64 nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static FrameStats* installed() { return installed_.load(std::memory_order_relaxed); }
    static void install(FrameStats* stats) { installed_.store(stats); }

    void shown(const void* source, const FrameInfo& info) {
        ++shown_;
        ++shownBy_[source];
        if (info.receivedMs > 0 && ages_.size() < kMaxAges) ages_.push_back(qint32(nowMs() - info.receivedMs));
    }
    qint64 shownCount() const { return shown_; }
    qint64 shownCount(const void* source) const {
        const auto it = shownBy_.find(source);
        return it == shownBy_.end() ? 0 : it->second;
    }
    // Milliseconds from arrival to hand-over of each picture shown since the last call.
    std::vector<qint32> takeAges() {
        std::vector<qint32> out;
        out.swap(ages_);
        return out;
    }

private:
    static std::atomic<FrameStats*> installed_;
    qint64 shown_ = 0;
    std::map<const void*, qint64> shownBy_;
    std::vector<qint32> ages_;
};
