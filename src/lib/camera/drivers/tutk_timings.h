#pragma once

#include <atomic>

// The time bounds of the TUTK driver. The product keeps the defaults; tests
// shorten them so that a "camera never answers" case does not take 30 s.
struct TutkTimings {
    static std::atomic<int>& connectTimeoutMs() {
        static std::atomic<int> v{30000};
        return v;
    }
    static std::atomic<int>& noVideoTimeoutMs() {
        static std::atomic<int> v{30000};
        return v;
    }
    static std::atomic<int>& timelineRefreshMs() {
        static std::atomic<int> v{40000};
        return v;
    }
    // How long the timeline channel waits for the camera to open its side,
    // and for each piece of a reply.
    static std::atomic<int>& rdtCreateTimeoutMs() {
        static std::atomic<int> v{10000};
        return v;
    }
    static std::atomic<int>& rdtReadTimeoutMs() {
        static std::atomic<int> v{5000};
        return v;
    }
};
