#pragma once

// One TCP connection that speaks the wire protocol: sends whole messages from
// any thread and hands complete received messages to its single reader.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "iotc/wire_codec.h"

namespace iotc::wire {

class WireConnection {
public:
    enum Result { kMessage, kTimeout, kClosed, kBroken };

    // Takes ownership of a connected socket.
    explicit WireConnection(int fd);
    ~WireConnection();
    WireConnection(const WireConnection&) = delete;
    WireConnection& operator=(const WireConnection&) = delete;

    // Sends one message; false when the connection failed or was shut down.
    // Safe from several threads at once: messages never interleave.
    bool send(std::uint8_t type, std::uint8_t channel, const Bytes& payload = {});
    bool send(std::uint8_t type, std::uint8_t channel, const std::uint8_t* payload, std::size_t size);
    // Sends bytes as they are (tests use it to break the protocol on purpose).
    bool sendRaw(const std::uint8_t* data, std::size_t size);

    // Waits up to timeoutMs for the next complete message. kClosed when the
    // peer ended the stream or the connection was shut down, kBroken on a
    // protocol error. One reader thread at a time.
    Result receive(Message& out, int timeoutMs);

    // Ends both directions; a blocked receive returns kClosed. Any thread.
    void shutdown();

    // Milliseconds on the steady clock of the last byte received and sent.
    std::int64_t lastReceiveMs() const { return lastReceive_.load(); }
    std::int64_t lastSendMs() const { return lastSend_.load(); }

    std::string peerAddress() const;
    std::uint16_t peerPort() const;

private:
    int fd_;
    std::mutex sendMutex_;
    MessageParser parser_;
    std::atomic<bool> shut_{false};
    std::atomic<std::int64_t> lastReceive_;
    std::atomic<std::int64_t> lastSend_;
};

// Milliseconds on the steady clock.
std::int64_t steadyMs();

}  // namespace iotc::wire
