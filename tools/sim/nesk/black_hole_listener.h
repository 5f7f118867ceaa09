#pragma once

// A loopback address whose connection attempts are never answered: a
// listening socket with no room in its accept queue, filled once and never
// accepted from. The kernel drops every further SYN, so a client's connect
// neither succeeds nor fails until its own bound (or the kernel's, about two
// minutes) runs out. Stands for a camera address behind a dropping firewall.

#include <cstdint>
#include <string>
#include <vector>

namespace simnesk {

class BlackHoleListener {
public:
    BlackHoleListener() = default;
    ~BlackHoleListener();
    BlackHoleListener(const BlackHoleListener&) = delete;
    BlackHoleListener& operator=(const BlackHoleListener&) = delete;

    // Listens on host (an IPv4 address) at a free port; false on failure.
    bool open(const std::string& host);
    void close();
    std::uint16_t port() const { return port_; }

private:
    int listenFd_ = -1;
    std::vector<int> fillers_;
    std::uint16_t port_ = 0;
};

}  // namespace simnesk
