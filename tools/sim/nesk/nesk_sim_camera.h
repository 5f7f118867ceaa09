#pragma once

// One simulated NESK camera: its listening socket, identity, memory card,
// motor, faults and the sessions clients hold with it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nesk_camera_session.h"

namespace simnesk {

class NeskSimCamera {
public:
    explicit NeskSimCamera(NeskCameraContext context);
    ~NeskSimCamera();
    NeskSimCamera(const NeskSimCamera&) = delete;
    NeskSimCamera& operator=(const NeskSimCamera&) = delete;

    bool start(const std::string& host);
    void stop();

    const SimCameraSpec& cameraSpec() const { return ctx_.cameraSpec; }
    std::uint16_t port() const { return port_; }
    bool asleep() const { return asleep_.load(); }
    void setAsleep(bool asleep);
    NeskCameraFaults& faults() { return *ctx_.faults; }
    const simcam::MemoryCard& card() const { return *ctx_.card; }
    const simcam::CameraMotor& motor() const { return *ctx_.motor; }

    // Drops every session at once.
    void closeSessions();
    // Sessions that passed the greeting and are still open.
    int sessionCount();

private:
    void loop();
    void prune();

    NeskCameraContext ctx_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> asleep_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex m_;
    std::vector<std::unique_ptr<NeskCameraSession>> sessions_;
};

}  // namespace simnesk
