/*
 * Wraps POSIX calls for IPv4 TCP: resolving a host, connecting with a deadline and a stop check,
 * listening, and accepting with a wait. Every socket that connectTcp or acceptTcp returns passes
 * through configureStream, so those sockets share the same no-delay and send time-out options.
 */
#include "iotc/socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace iotc::net {

namespace {

// Longest single poll while connecting, so a stop request is noticed within about this many
// milliseconds.
constexpr int kSliceMs = 25;
// Bound on one blocked send; after it the send fails instead of hanging on a peer that takes no
// data.
constexpr int kSendTimeoutMs = 5000;

// Reads the flags first so that only O_NONBLOCK changes.
bool setBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

}  // namespace

bool resolveIPv4(const std::string& host, std::uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    // A dotted address is used as it is; only other text goes to name resolution, which keeps the
    // first IPv4 result.
    if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    out.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

int connectTcp(const sockaddr_in& address, int timeoutMs, const std::function<bool()>& stopRequested, bool* stopped) {
    if (stopped) *stopped = false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Non-blocking so that connect returns at once and the wait below can be sliced and stopped.
    if (!setBlocking(fd, false)) {
        close(fd);
        return -1;
    }
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // rc stays nonzero until poll reports the socket writable with no pending error; each turn
    // checks the stop request first, then the deadline.
    while (rc != 0) {
        if (stopRequested && stopRequested()) {
            if (stopped) *stopped = true;
            close(fd);
            return -1;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        // Example: with 60 ms left the poll waits 25 ms, with 10 ms left it waits 10.
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), kSliceMs)));
        if (n < 0 && errno != EINTR) {
            close(fd);
            return -1;
        }
        if (n > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            // Writability also signals a failed connect; SO_ERROR tells the two apart.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                close(fd);
                return -1;
            }
            rc = 0;
        }
    }
    // Back to blocking, so sends block for up to the time-out that configureStream sets.
    if (!setBlocking(fd, true)) {
        close(fd);
        return -1;
    }
    configureStream(fd);
    return fd;
}

int listenTcp(const std::string& host, std::uint16_t port, std::uint16_t* boundPort) {
    sockaddr_in address{};
    if (!resolveIPv4(host, port, address)) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    // Lets a restarted listener bind the port again while old connections linger; the result is
    // not checked.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    // With port 0 the kernel picks the port, and getsockname reports which one.
    if (boundPort) {
        sockaddr_in bound{};
        socklen_t len = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        *boundPort = ntohs(bound.sin_port);
    }
    return fd;
}

int acceptTcp(int listenFd, int timeoutMs) {
    pollfd p{listenFd, POLLIN, 0};
    // A time-out, a poll error, or readiness without POLLIN gives -1 without calling accept.
    if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return -1;
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) configureStream(fd);
    return fd;
}

void configureStream(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{};
    tv.tv_sec = kSendTimeoutMs / 1000;
    tv.tv_usec = (kSendTimeoutMs % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace iotc::net
