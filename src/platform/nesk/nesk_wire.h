#pragma once

// The wire protocol between libnesk and a NESK camera, shared (header only)
// with the simulated cameras. Every message: a 12-byte header of
// little-endian words (magic, type, payload length) and the payload.
//
//   Hello        client -> camera  JSON {"client","did","model","nonce","ticket"}
//   HelloReply   camera -> client  i32 result (0 accepted, else an error code of nesk_api.h)
//   Command      client -> camera  u32 command, then the payload
//   CommandReply camera -> client  u32 command, i32 result, then an optional JSON payload
//   Frame        camera -> client  NeskFrameHeader (32 bytes), then the frame data
//   RdtWrite     client -> camera  raw bytes of the data channel
//   RdtData      camera -> client  raw bytes of the data channel
//   KeepAlive    camera -> client  nothing
//
// The directory look-up uses the shared directory's own message (see
// lookup()): the client knows one "host:port" for every P2P camera.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nesk::wire {

constexpr std::uint32_t kMagic = 0x4B53454E;  // "NESK"
constexpr std::size_t kHeaderSize = 12;
constexpr std::uint32_t kMaxPayload = 4 * 1024 * 1024;

enum Type : std::uint32_t {
    kHello = 1,
    kHelloReply = 2,
    kCommand = 3,
    kCommandReply = 4,
    kFrame = 5,
    kRdtWrite = 6,
    kRdtData = 7,
    kKeepAlive = 8,
};

// The value a camera answers on its data channel with the recordings list.
constexpr std::uint32_t kRdtListRecordings = 6;
// The directory's result for a camera that is offline or asleep.
constexpr std::int32_t kLookupOffline = -90;

using Bytes = std::vector<std::uint8_t>;

inline void putU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline std::uint32_t getU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

struct Message {
    std::uint32_t type = 0;
    Bytes payload;
};

// Writes everything; false when the connection is gone.
inline bool sendAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

inline bool sendMessage(int fd, std::uint32_t type, const std::uint8_t* payload, std::size_t size) {
    Bytes m;
    m.reserve(kHeaderSize + size);
    putU32(m, kMagic);
    putU32(m, type);
    putU32(m, static_cast<std::uint32_t>(size));
    if (size) m.insert(m.end(), payload, payload + size);
    return sendAll(fd, m.data(), m.size());
}
inline bool sendMessage(int fd, std::uint32_t type, const Bytes& payload = {}) {
    return sendMessage(fd, type, payload.data(), payload.size());
}

// 1 readable, 0 time-out, -1 error or stop.
inline int waitReadable(int fd, int timeoutMs, const std::atomic<bool>* stop) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (stop && stop->load()) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return 0;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left < 100 ? left : 100));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r > 0) return 1;
    }
}

// Reads exactly size bytes within timeoutMs; false on end, error, stop or time-out.
inline bool readExact(int fd, void* data, std::size_t size, int timeoutMs, const std::atomic<bool>* stop) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        if (waitReadable(fd, timeoutMs, stop) != 1) return false;
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// 1 a message, 0 nothing within timeoutMs, -1 the connection ended (or stop).
inline int receiveMessage(int fd, Message& out, int timeoutMs, const std::atomic<bool>* stop) {
    const int ready = waitReadable(fd, timeoutMs, stop);
    if (ready <= 0) return ready;
    std::uint8_t h[kHeaderSize];
    if (!readExact(fd, h, sizeof h, 10000, stop)) return -1;
    if (getU32(h) != kMagic) return -1;
    const std::uint32_t size = getU32(h + 8);
    if (size > kMaxPayload) return -1;
    out.type = getU32(h + 4);
    out.payload.assign(size, 0);
    if (size && !readExact(fd, out.payload.data(), size, 10000, stop)) return -1;
    return 1;
}

// A connected TCP socket to host:port, or -1: when the connect does not
// complete within timeoutMs, or as soon as stop is set. The connect runs
// non-blocking, so a peer that drops connection attempts costs the bound
// and not the kernel's own (about two minutes). The socket returned blocks.
inline int connectTcp(const std::string& host, std::uint16_t port, int timeoutMs, const std::atomic<bool>* stop) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return -1;
    const int fd = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, res->ai_protocol);
    if (fd < 0) {
        ::freeaddrinfo(res);
        return -1;
    }
    int r = ::connect(fd, res->ai_addr, res->ai_addrlen);
    ::freeaddrinfo(res);
    if (r != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    if (r != 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (stop && stop->load()) {
                ::close(fd);
                return -1;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) {
                ::close(fd);
                return -1;
            }
            pollfd p{fd, POLLOUT, 0};
            r = ::poll(&p, 1, int(left < 100 ? left : 100));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                ::close(fd);
                return -1;
            }
            if (r > 0) break;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            ::close(fd);
            return -1;
        }
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Splits "host:port"; false when it is not of that form.
inline bool splitHostPort(const std::string& hostPort, std::string* host, std::uint16_t* port) {
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string p = hostPort.substr(colon + 1);
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long v = std::stoul(p);
    if (v == 0 || v > 65535) return false;
    *host = hostPort.substr(0, colon);
    *port = static_cast<std::uint16_t>(v);
    return true;
}

// Resolves a P2P id at the shared directory: its look-up message (8-byte
// header: magic 0x5055, type 1, channel 0, payload length; payload: 16-bit
// length and the id) and reply (type 2: i32 result, u16 port, 16-bit length
// and host). Returns the directory's result (0 found), or 1 when the
// directory cannot be asked: no connection within connectTimeoutMs, no
// answer, or stop set.
inline int lookup(const std::string& directoryHost, std::uint16_t directoryPort, const std::string& p2pId,
                  std::string* host, std::uint16_t* port, int connectTimeoutMs, const std::atomic<bool>* stop) {
    const int fd = connectTcp(directoryHost, directoryPort, connectTimeoutMs, stop);
    if (fd < 0) return 1;
    Bytes m{0x55, 0x50, 0x01, 0x00};
    putU32(m, static_cast<std::uint32_t>(2 + p2pId.size()));
    m.push_back(static_cast<std::uint8_t>(p2pId.size() & 0xff));
    m.push_back(static_cast<std::uint8_t>(p2pId.size() >> 8));
    m.insert(m.end(), p2pId.begin(), p2pId.end());
    int result = 1;
    std::uint8_t h[8];
    if (sendAll(fd, m.data(), m.size()) && readExact(fd, h, 8, 3000, stop) && h[2] == 0x02) {
        const std::uint32_t size = getU32(h + 4);
        Bytes p(size, 0);
        if (size >= 8 && size <= 256 && readExact(fd, p.data(), size, 3000, stop)) {
            result = static_cast<std::int32_t>(getU32(p.data()));
            *port = static_cast<std::uint16_t>(p[4] | (p[5] << 8));
            const std::size_t n = std::size_t(p[6] | (p[7] << 8));
            if (8 + n <= size) *host = std::string(p.begin() + 8, p.begin() + 8 + long(n));
        }
    }
    ::close(fd);
    return result;
}

}  // namespace nesk::wire
