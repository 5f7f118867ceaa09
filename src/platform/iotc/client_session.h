#pragma once

// One client session with a camera: the connect (directory look-up, greeting),
// a reader thread that files incoming messages into bounded per-channel
// buffers and keeps the session alive, the AV client and the RDT channels.
// Blocking calls wait on the session's condition variable.

#include <netinet/in.h>

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "iotc/frame_queue.h"
#include "iotc/iotc_api.h"
#include "iotc/wire_connection.h"

namespace iotc {

class ClientSession {
public:
    // Bounds of the buffers that the camera fills.
    static constexpr std::size_t kAudioBufferBytes = 256 * 1024;
    static constexpr std::size_t kMaxQueuedIoCtrl = 64;
    static constexpr std::size_t kMaxRdtBuffer = 2 * 1024 * 1024;

    explicit ClientSession(int sid);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    int sid() const { return sid_; }

    // Blocks until the camera greeted us (0) or the connect failed.
    int connect(const std::string& uid, const sockaddr_in& directory);
    // Makes a running or later connect return ULO_IOTC_ERR_CONNECT_STOPPED.
    void requestStop();
    // Ends the session from our side; wakes every waiter. Idempotent.
    void close();
    int check(UloIotcSessionInfo* info);
    int freeChannel();

    int startAv(const std::string& account, const std::string& password, unsigned timeoutSec, std::uint8_t channel,
                std::size_t videoBufferBytes, unsigned* servType);
    void stopAv();
    int sendIoCtrl(unsigned type, const char* data, int size);
    int recvIoCtrl(unsigned* type, char* buf, int bufSize, unsigned timeoutMs);
    int recvVideo(char* buf, int bufSize, int* actualSize, int* expectedSize, char* info, int infoSize,
                  int* actualInfoSize, unsigned* frameIndex);
    int recvAudio(char* buf, int bufSize, char* info, int infoSize, unsigned* frameIndex);
    // Waits for a frame or a lost-frame mark on the video (audio) channel,
    // or the channel's end; see avWaitFrameData.
    int waitMedia(bool audio, unsigned timeoutMs);

    // RDT on a channel; rdtOpen returns a generation (0 or more) that the
    // other calls take so that a re-opened channel is not mistaken for the old one.
    int rdtOpen(std::uint8_t channel, int timeoutMs);
    int rdtWrite(std::uint8_t channel, int generation, const char* data, int size);
    int rdtRead(std::uint8_t channel, int generation, char* buf, int size, int timeoutMs);
    void rdtClose(std::uint8_t channel, int generation);

private:
    enum class State { kReserved, kConnecting, kConnected, kRemoteClosed, kRemoteTimeout, kBroken, kClosed };

    struct IoCtrlMessage {
        unsigned type = 0;
        std::vector<std::uint8_t> data;
    };

    struct RdtChannel {
        int generation = 0;
        bool peerOpen = false;
        bool peerClosed = false;
        int openResult = 0;
        std::deque<std::uint8_t> data;
    };

    int connectSteps(const std::string& uid, const sockaddr_in& directory, std::unique_ptr<wire::WireConnection>& out);
    int awaitReply(wire::WireConnection& conn, std::uint8_t type, wire::Message& out, std::int64_t deadline);
    int stopCode() const;
    void readerLoop();
    // False on a message that breaks the protocol. A media frame's bytes are
    // taken out of m.
    bool handle(wire::Message& m);
    bool handleFrame(wire::Message& m, FrameQueue& queue, std::uint32_t& counter);
    void endByPeer(State s);

    int avErrorLocked(int whenConnected) const;
    int rdtErrorLocked(int whenConnected) const;
    RdtChannel* rdtLocked(std::uint8_t channel, int generation);
    bool channelUsedLocked(int channel) const;

    const int sid_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> closing_{false};

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable mediaCv_;  // a media frame queued, or a state change
    State state_ = State::kReserved;
    std::unique_ptr<wire::WireConnection> conn_;
    std::thread reader_;

    std::string uid_;
    std::string remoteIp_;
    std::uint16_t remotePort_ = 0;
    std::uint32_t version_ = 0;
    int mode_ = 0;
    int natType_ = 0;

    bool avActive_ = false;
    bool authPending_ = false;
    bool authReplied_ = false;
    int authResult_ = 0;
    std::uint32_t servType_ = 0;
    std::uint8_t avChannel_ = 0;
    FrameQueue video_{0};
    FrameQueue audio_{kAudioBufferBytes};
    std::deque<IoCtrlMessage> ioctrl_;
    std::uint32_t videoCount_ = 0;
    std::uint32_t audioCount_ = 0;

    std::bitset<wire::kMaxChannels> lent_;
    std::map<std::uint8_t, RdtChannel> rdt_;
    int rdtGeneration_ = 0;
};

}  // namespace iotc
