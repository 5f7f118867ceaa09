#pragma once

// One simulated camera: its listening socket, identity, memory card, motor,
// faults, and the sessions clients hold with it.

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_auth.h"
#include "camera_faults.h"
#include "camera_motor.h"
#include "clip_library.h"
#include "connect_fail_schedule.h"
#include "memory_card.h"
#include "sim_camera_spec.h"

class SimKeys;

namespace simcam {

class CameraSession;

class SimCamera {
public:
    static constexpr int kMaxSessions = 8;

    SimCamera(const SimCameraSpec& cameraSpec, const SimKeys& keys, std::shared_ptr<const ClipLibrary> clips,
              std::uint32_t cardEnd);
    ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    bool start(const std::string& host);
    void stop();
    std::uint16_t port() const { return port_; }

    const SimCameraSpec& cameraSpec() const { return spec_; }
    const std::string& deviceId() const { return deviceId_; }
    const std::string& p2pId() const { return p2pId_; }

    std::string password() const;
    void setPassword(const std::string& password);
    bool asleep() const { return asleep_.load(); }
    // Going to sleep ends every session.
    void setAsleep(bool asleep);

    CameraFaults& faults() { return faults_; }
    ConnectFailSchedule& connectFails() { return connectFails_; }
    CameraMotor& motor() { return motor_; }
    const MemoryCard& card() const { return card_; }
    std::shared_ptr<const Clip> clip(bool hd) const;
    AuthResult authenticate(const std::string& account, const std::string& password) const;

    // Ends every session from the camera's side (the clients see the close).
    void closeSessions();
    int sessionCount();
    // Video frames handed to the network by every session so far.
    std::uint64_t videoFramesSent() const { return videoFramesSent_.load(); }
    // Bytes of those frames as sent, each with its frame header.
    std::uint64_t videoBytesSent() const { return videoBytesSent_.load(); }
    void countVideoFrameSent(std::size_t bytes) {
        videoFramesSent_.fetch_add(1, std::memory_order_relaxed);
        videoBytesSent_.fetch_add(bytes, std::memory_order_relaxed);
    }

private:
    void acceptLoop();
    // Joins and drops finished sessions (all of them when `all`).
    void reap(bool all);

    const SimCameraSpec spec_;
    const std::string deviceId_;
    const std::string p2pId_;
    const SimKeys& keys_;
    const QByteArray secretKey_;
    const std::shared_ptr<const ClipLibrary> clips_;
    const MemoryCard card_;

    mutable std::mutex passwordMutex_;
    std::string password_;
    std::atomic<bool> asleep_;
    std::atomic<std::uint64_t> videoFramesSent_{0};
    std::atomic<std::uint64_t> videoBytesSent_{0};
    CameraFaults faults_;
    ConnectFailSchedule connectFails_;
    CameraMotor motor_;

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex sessionsMutex_;
    std::vector<std::unique_ptr<CameraSession>> sessions_;
};

}  // namespace simcam
