#pragma once

#include <atomic>

namespace simnesk {

// Faults a simulated NESK camera can be told to show; read by its sessions at any time.
struct NeskCameraFaults {
    std::atomic<bool> refuseConnect{false};  // answer the greeting with a refusal (3)
    std::atomic<bool> ignoreConnect{false};  // never answer the greeting
    std::atomic<bool> connectError{false};   // answer the greeting with "unreachable" (4)
    std::atomic<bool> stopFrames{false};     // send no media; keep-alives go on
    std::atomic<bool> silent{false};         // send nothing at all
    std::atomic<bool> dropConnects{false};   // the directory names an address that drops connects

    void clear() {
        refuseConnect = false;
        ignoreConnect = false;
        connectError = false;
        stopFrames = false;
        silent = false;
        dropConnects = false;
    }
};

}  // namespace simnesk
