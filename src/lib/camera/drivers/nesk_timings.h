#pragma once

#include <atomic>

// Bounds and switches of the NESK driver. The product keeps the defaults;
// tests shorten the bounds and play sound without an output device.
struct NeskTimings {
    // The whole connect, from the library's connect to its answer.
    static std::atomic<int>& connectTimeoutMs() {
        static std::atomic<int> v{30000};
        return v;
    }
    // One TCP connect of the library (directory or camera).
    static std::atomic<int>& socketConnectMs() {
        static std::atomic<int> v{3000};
        return v;
    }
    // A playing camera that sends nothing for this long has gone: the
    // library reports code 4, which fails the play (the tile retries), as a
    // TUTK camera without video does.
    static std::atomic<int>& silenceTimeoutMs() {
        static std::atomic<int> v{10000};
        return v;
    }
    static std::atomic<bool>& audioOutput() {
        static std::atomic<bool> v{true};
        return v;
    }
};
