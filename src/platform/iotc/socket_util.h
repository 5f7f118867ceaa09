#pragma once

// Small POSIX socket helpers for IPv4 TCP on the local network.

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>

namespace iotc::net {

// Resolves a host text ("127.0.0.1", "localhost") to an IPv4 address.
bool resolveIPv4(const std::string& host, std::uint16_t port, sockaddr_in& out);

// Connects within timeoutMs; gives up early when stopRequested() turns true
// (checked every few tens of milliseconds). Returns the socket or -1, with
// *stopped set when the stop request ended the attempt.
int connectTcp(const sockaddr_in& address, int timeoutMs, const std::function<bool()>& stopRequested, bool* stopped);

// A listening socket on host:port (port 0 picks a free one); -1 on failure.
int listenTcp(const std::string& host, std::uint16_t port, std::uint16_t* boundPort);

// Waits up to timeoutMs for a connection; the new socket or -1.
int acceptTcp(int listenFd, int timeoutMs);

// Options of every session socket: no Nagle delay, bounded blocking sends.
void configureStream(int fd);

}  // namespace iotc::net
