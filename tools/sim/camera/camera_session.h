#pragma once

// One client's session with a simulated camera. A reader thread answers the
// greeting, the AV start and the io-control commands, serves the recordings
// list on RDT channels and keeps the session alive; a streamer thread paces
// video (15 frames per second) and audio (20 ms frames) in real time.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_tone.h"
#include "frame_cipher.h"
#include "iotc/wire_connection.h"

namespace simcam {

class SimCamera;

class CameraSession {
public:
    CameraSession(SimCamera& camera, int fd);
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    void start();
    // Ends the session from the camera's side with a close message.
    void closeByCamera();
    bool finished() const { return finished_.load(); }

private:
    enum class Phase { kGreeting, kAuth, kAv };
    using Clock = std::chrono::steady_clock;

    struct Playback {
        bool active = false;
        bool done = false;  // past its end without switching to live: no frames
        std::size_t record = 0;
        double position = 0;
        std::uint32_t end = 0;
        bool autoLive = false;
    };

    struct RdtEndpoint {
        bool deviceOpen = false;
        bool clientOpen = false;
        std::vector<std::uint8_t> pending;
    };

    void readerLoop();
    void streamerLoop();
    // False when the session ends.
    bool handle(const iotc::wire::Message& m);
    bool onHello(const iotc::wire::Message& m);
    void onAuth(const iotc::wire::Message& m);
    bool onIoCtrl(unsigned type, const std::vector<std::uint8_t>& data);
    void onRdtOpen(std::uint8_t channel);
    void onRdtData(std::uint8_t channel, const std::vector<std::uint8_t>& data);
    void sendRecordings(std::uint8_t channel);
    void replyMotor(int direction);

    bool send(std::uint8_t type, std::uint8_t channel, const std::vector<std::uint8_t>& payload = {});
    void end(bool sendClose);

    // Under m_: the next media message to send, or an empty vector.
    std::vector<std::uint8_t> nextVideoLocked(std::uint8_t& type);
    std::vector<std::uint8_t> nextAudioLocked(std::uint8_t& type);
    std::uint32_t captureTimeLocked();
    void advancePlaybackLocked();
    void finishPlaybackLocked();
    void restartLocked();

    SimCamera& camera_;
    std::unique_ptr<iotc::wire::WireConnection> conn_;
    std::thread reader_;
    std::thread streamer_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> ignoringGreeting_{false};

    std::mutex m_;
    std::condition_variable cv_;
    Phase phase_ = Phase::kGreeting;
    std::uint8_t avChannel_ = 0;
    bool haveKey_ = false;
    StreamKey key_{};
    bool streaming_ = false;
    bool hd_ = true;
    bool audioOn_ = false;
    std::uint64_t streamGeneration_ = 0;  // changes when the stream starts over
    bool restart_ = true;
    std::size_t frameIndex_ = 0;
    int framesPerSecond_ = 15;  // of the clip last sent
    bool joinRunning_ = false;  // the next restart is a new live stream
    std::size_t burst_ = 0;     // frames still to send at once after a join
    std::uint32_t videoCount_ = 0;
    std::uint32_t audioCount_ = 0;
    Playback playback_;
    AudioTone tone_;
    std::map<std::uint8_t, RdtEndpoint> rdt_;
};

}  // namespace simcam
