#pragma once

// A scriptable camera for the library's tests. It answers the directory and
// the greeting on one port, checks the AV password and opens RDT channels on
// request; the test sends any message (or raw bytes) into a session and waits
// for what the client sent.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "iotc/wire_codec.h"
#include "iotc/wire_connection.h"

class FakeCamera {
public:
    struct Options {
        std::string uid = "FAKECAM00000000001";
        std::string password = "secret";
        bool answerGreeting = true;  // false: accept the connection and never answer
        bool answerAuth = true;
        bool answerRdtOpen = true;
        bool keepAlive = true;
    };

    class Peer {
    public:
        explicit Peer(int fd) : conn(fd) {}
        bool send(std::uint8_t type, std::uint8_t channel, const iotc::wire::Bytes& payload = {}) {
            return conn.send(type, channel, payload);
        }
        bool sendRaw(const iotc::wire::Bytes& bytes) { return conn.sendRaw(bytes.data(), bytes.size()); }
        // Sends a media frame (video or audio message) with a 28-byte header.
        bool sendFrame(std::uint8_t type, const std::vector<std::uint8_t>& data, std::uint16_t codec = 78,
                       std::uint8_t flags = 1);
        // Waits for the next message of the type from the client.
        bool waitFor(std::uint8_t type, iotc::wire::Message& out, int timeoutMs);
        // The client's side ended (its close message or the end of the stream).
        bool waitGone(int timeoutMs);
        void setKeepAlive(bool on) { keepAlive = on; }
        void drop() { conn.shutdown(); }

        iotc::wire::WireConnection conn;
        std::atomic<bool> keepAlive{true};
        std::mutex m;
        std::condition_variable cv;
        std::deque<iotc::wire::Message> received;
        bool gone = false;
    };

    explicit FakeCamera(Options options);
    FakeCamera() : FakeCamera(Options{}) {}
    ~FakeCamera();

    std::uint16_t port() const { return port_; }
    const Options& options() const { return options_; }
    // Waits until the n-th session (1-based) has been greeted.
    std::shared_ptr<Peer> waitSession(int n, int timeoutMs);

private:
    void acceptLoop();
    void serve(int fd);

    Options options_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Peer>> peers_;
    std::vector<std::thread> threads_;
};
