/*
 * Creates a loopback listener with a backlog of zero, then fills it with its own non-blocking
 * connects, none of which is ever accepted, so later connection attempts hang. open() binds to a
 * port the kernel picks, then connects to it until one connect fails to complete within 200 ms.
 * The listener and the filler sockets stay open until close() or destruction.
 */
#include "black_hole_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace simnesk {

namespace {

// Upper bound on filler connects. If all eight complete, open() fails.
constexpr int kMaxFillers = 8;

// A non-blocking connect to addr; the socket, or -1. *done: it completed.
int startConnect(const sockaddr_in& addr, bool* done) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (r == 0) {
        *done = true;
        return fd;
    }
    if (errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    *done = ::poll(&p, 1, 200) == 1;
    return fd;
}

}  // namespace

BlackHoleListener::~BlackHoleListener() {
    close();
}

bool BlackHoleListener::open(const std::string& host) {
    // Opening again first releases any earlier listener and its fillers.
    close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    socklen_t len = sizeof addr;
    // The port in addr is 0, so bind picks a free one. getsockname writes it back into addr, which
    // the fillers then connect to.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 0) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close();
        return false;
    }
    port_ = ntohs(addr.sin_port);
    // Fill the accept queue until a connect hangs: from then on every SYN is dropped.
    for (int i = 0; i < kMaxFillers; ++i) {
        bool done = false;
        const int fd = startConnect(addr, &done);
        if (fd < 0) break;
        fillers_.push_back(fd);
        // A connect that did not finish means the queue is full; that filler is kept in fillers_
        // with the others until close().
        if (!done) return true;
    }
    // Either every filler connected or a socket could not be made, so the queue never filled.
    // Everything is released and open() fails.
    close();
    return false;
}

void BlackHoleListener::close() {
    for (const int fd : fillers_) ::close(fd);
    fillers_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    port_ = 0;
}

}  // namespace simnesk
