/*
 * Runs one background thread that accepts connections on a TCP listening socket and handles each
 * one to the end before accepting the next, so look-ups are answered one at a time. start() opens
 * the socket and starts the thread; stop() sets the flag, joins the thread and only then closes
 * the socket.
 */
#include "directory_server.h"

#include <unistd.h>

#include "iotc/iotc_api.h"
#include "iotc/socket_util.h"
#include "iotc/wire_connection.h"

namespace simcam {

namespace {
constexpr int kRequestTimeoutMs = 2000;
}

DirectoryServer::~DirectoryServer() {
    stop();
}

bool DirectoryServer::start(const std::string& host, std::uint16_t port) {
    listenFd_ = iotc::net::listenTcp(host, port, &port_);
    if (listenFd_ < 0) return false;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void DirectoryServer::stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void DirectoryServer::loop() {
    while (!stopping_.load()) {
        const int fd = iotc::net::acceptTcp(listenFd_, 100);
        if (fd >= 0) serve(fd);
    }
}

void DirectoryServer::serve(int fd) {
    iotc::wire::WireConnection conn(fd);
    iotc::wire::Message m;
    // A connection that sends no look-up message within kRequestTimeoutMs, or whose uid is
    // unreadable or longer than kMaxUid, gets no reply.
    if (conn.receive(m, kRequestTimeoutMs) != iotc::wire::WireConnection::kMessage || m.type != iotc::wire::kLookup)
        return;
    iotc::wire::PayloadReader r(m.payload);
    std::string uid;
    if (!r.text(uid, iotc::wire::kMaxUid)) return;
    // The resolver's result goes back even when nonzero, with whatever host and port it filled in.
    Answer a = resolver_(uid);
    conn.send(iotc::wire::kLookupReply, 0, iotc::wire::PayloadWriter().i32(a.result).u16(a.port).text(a.host).take());
}

}  // namespace simcam
