#pragma once

#include <atomic>

namespace simcam {

// A camera on a poor link: every Nth connect attempt is refused, the others
// go through. Counted per camera, so the outcome of an attempt depends only
// on how many came before it, which keeps tests repeatable.
class ConnectFailSchedule {
public:
    explicit ConnectFailSchedule(int every = 0) : every_(every > 0 ? every : 0) {}

    // Counts one attempt; true when this one is to be refused.
    bool nextFails() {
        if (every_ == 0) return false;
        return (attempts_.fetch_add(1) + 1) % static_cast<unsigned>(every_) == 0;
    }

private:
    const int every_;
    std::atomic<unsigned> attempts_{0};
};

}  // namespace simcam
