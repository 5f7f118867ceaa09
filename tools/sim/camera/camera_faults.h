#pragma once

#include <atomic>

namespace simcam {

// Faults a simulated camera can be told to show; read by its sessions at any time.
struct CameraFaults {
    std::atomic<bool> refuseConnect{false};    // answer the greeting with a refusal
    std::atomic<bool> ignoreConnect{false};    // never answer the greeting
    std::atomic<bool> stopFrames{false};       // send no media; keep-alives go on
    std::atomic<bool> silent{false};           // send nothing at all, keep-alives included
    std::atomic<int> damageNext{0};            // 0 none, else 1 + SimFrameDamage of the next video frame
    std::atomic<bool> splitRdt{false};         // write the recordings reply in small pieces
    std::atomic<bool> ignoreRdt{false};        // never open the camera's side of a reliable channel
    std::atomic<bool> trickleRdt{false};       // write the recordings reply a byte at a time, slowly
    std::atomic<int> announcedListLength{-1};  // list length put in the reply header; -1 the true one
    std::atomic<int> extraRecords{0};          // records added to the list

    void clear() {
        refuseConnect = false;
        ignoreConnect = false;
        stopFrames = false;
        silent = false;
        damageNext = 0;
        splitRdt = false;
        ignoreRdt = false;
        trickleRdt = false;
        announcedListLength = -1;
        extraRecords = 0;
    }
};

}  // namespace simcam
