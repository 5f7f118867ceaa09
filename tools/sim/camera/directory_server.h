#pragma once

// The directory that resolves a camera's P2P id to the address it listens
// on. Each look-up is one short connection: a look-up message in, a reply out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace simcam {

class DirectoryServer {
public:
    struct Answer {
        int result = 0;  // 0, or the connect's error code (unknown device, offline)
        std::string host;
        std::uint16_t port = 0;
    };
    using Resolver = std::function<Answer(const std::string& uid)>;

    explicit DirectoryServer(Resolver resolver) : resolver_(std::move(resolver)) {}
    ~DirectoryServer();
    DirectoryServer(const DirectoryServer&) = delete;
    DirectoryServer& operator=(const DirectoryServer&) = delete;

    bool start(const std::string& host, std::uint16_t port);
    void stop();
    std::uint16_t port() const { return port_; }

private:
    void loop();
    void serve(int fd);

    Resolver resolver_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace simcam
