#pragma once

// One client's session with a simulated NESK camera: checks the greeting and
// its cloud ticket, then streams the clip and the tone as commanded, answers
// the recordings request on the data channel and turns the motor.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "audio_tone.h"
#include "camera_motor.h"
#include "clip_library.h"
#include "connect_fail_schedule.h"
#include "memory_card.h"
#include "nesk_camera_faults.h"
#include "sim_camera_spec.h"

class SimKeys;

namespace simnesk {

struct NeskCameraContext {
    SimCameraSpec cameraSpec;
    const SimKeys* keys = nullptr;
    std::shared_ptr<const simcam::ClipLibrary> clips;
    std::shared_ptr<const simcam::MemoryCard> card;
    std::shared_ptr<simcam::CameraMotor> motor;
    std::shared_ptr<NeskCameraFaults> faults;
    std::shared_ptr<simcam::ConnectFailSchedule> connectFails;
};

class NeskCameraSession {
public:
    NeskCameraSession(int fd, NeskCameraContext context);
    ~NeskCameraSession();
    NeskCameraSession(const NeskCameraSession&) = delete;
    NeskCameraSession& operator=(const NeskCameraSession&) = delete;

    void start();
    // Drops the connection at once (the client sees the camera go away).
    void close();
    bool finished() const { return finished_.load(); }
    bool accepted() const { return accepted_.load(); }

private:
    void run();
    bool greet();
    void handleCommand(std::uint32_t command, const std::uint8_t* payload, std::size_t size);
    void stream();
    void sendFrame(std::uint32_t codec, std::uint32_t flags, std::uint32_t word16, std::uint32_t time,
                   const std::uint8_t* data, std::size_t size);
    bool send(std::uint32_t type, const std::uint8_t* data, std::size_t size);

    const NeskCameraContext ctx_;
    int fd_;
    std::mutex sendMutex_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> accepted_{false};
    std::thread reader_;
    std::thread streamer_;

    // What the client asked for; guarded by stateMutex_.
    std::mutex stateMutex_;
    bool video_ = false;
    bool joinLive_ = false;  // the next live frame is where the wall clock has the clip
    bool audio_ = false;
    bool hd_ = true;
    bool playback_ = false;
    double playbackTime_ = 0;  // seconds since 1970 of the next playback frame
    std::uint32_t playbackEnd_ = 0;
    bool autoSwitch_ = false;
    std::uint32_t sequence_ = 0;
};

}  // namespace simnesk
