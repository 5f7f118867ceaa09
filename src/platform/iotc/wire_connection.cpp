/*
 * Runs one socket under the wire framing. send encodes a whole message and writes it under
 * sendMutex_. receive polls and reads into the MessageParser until a message is complete. shutdown
 * sets a flag and shuts the socket so that both paths stop. The times of the last byte sent and
 * received are kept in atomics that any thread can read.
 */
#include "iotc/wire_connection.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace iotc::wire {

namespace {
// Largest single recv; the buffer lives on receive's stack.
constexpr std::size_t kReadChunk = 64 * 1024;
}

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Both timestamps start at construction rather than zero, so times measured from them begin when
// the connection is made.
WireConnection::WireConnection(int fd) : fd_(fd), lastReceive_(steadyMs()), lastSend_(steadyMs()) {}

WireConnection::~WireConnection() {
    if (fd_ >= 0) close(fd_);
}

bool WireConnection::send(std::uint8_t type, std::uint8_t channel, const Bytes& payload) {
    return send(type, channel, payload.data(), payload.size());
}

bool WireConnection::send(std::uint8_t type, std::uint8_t channel, const std::uint8_t* payload, std::size_t size) {
    const Bytes message = encode(type, channel, payload, size);
    return sendRaw(message.data(), message.size());
}

bool WireConnection::sendRaw(const std::uint8_t* data, std::size_t size) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    // Checked under the lock, so no new message starts after shutdown; one already being written
    // is cut off by the socket shutdown.
    if (shut_.load()) return false;
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A partial
        // send loops until all bytes are out, and the lock keeps messages from different threads
        // from mixing.
        const ssize_t n = ::send(fd_, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // error, or the peer did not take data for the send time-out
        }
        done += static_cast<std::size_t>(n);
    }
    lastSend_.store(steadyMs());
    return true;
}

WireConnection::Result WireConnection::receive(Message& out, int timeoutMs) {
    // A message left buffered by an earlier read is returned without touching the socket.
    if (parser_.next(out)) return kMessage;
    if (parser_.broken()) return kBroken;
    const std::int64_t deadline = steadyMs() + timeoutMs;
    std::uint8_t chunk[kReadChunk];
    for (;;) {
        if (shut_.load()) return kClosed;
        const std::int64_t left = deadline - steadyMs();
        pollfd p{fd_, POLLIN, 0};
        // Once the deadline has passed, poll does not wait, so the socket is checked one last time
        // before kTimeout.
        const int n = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (n < 0 && errno != EINTR) return kClosed;
        if (n > 0) {
            // MSG_DONTWAIT keeps a false readiness from blocking past the deadline; EAGAIN then
            // just loops.
            const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got == 0) return kClosed;
            if (got < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return kClosed;
            } else {
                // Any received byte counts, even part of a message.
                lastReceive_.store(steadyMs());
                if (!parser_.feed(chunk, static_cast<std::size_t>(got))) return kBroken;
                if (parser_.next(out)) return kMessage;
                if (parser_.broken()) return kBroken;
            }
        }
        if (steadyMs() >= deadline) return kTimeout;
    }
}

void WireConnection::shutdown() {
    // The flag makes receive and sendRaw return at their next check; the socket shutdown wakes a
    // poll or send that is already blocked.
    shut_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
}

std::string WireConnection::peerAddress() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // Gives an empty text, or port 0 below, when getpeername fails.
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

std::uint16_t WireConnection::peerPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

}  // namespace iotc::wire
