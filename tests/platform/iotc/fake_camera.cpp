#include "fake_camera.h"

#include <unistd.h>

#include <chrono>

#include "iotc/iotc_api.h"
#include "iotc/iotc_tuning.h"
#include "iotc/socket_util.h"

using iotc::wire::Message;
using iotc::wire::PayloadReader;
using iotc::wire::PayloadWriter;
using iotc::wire::WireConnection;

// The payload is a zero u32, then a 28-byte header, then the frame bytes. The header holds the
// codec at offset 0, the flags at offset 2 and fixed values at offsets 8, 10 and 20, with every
// other byte zero. The AV tests read these bytes back from the client's info buffer, e.g. codec 80
// as info[0].
bool FakeCamera::Peer::sendFrame(std::uint8_t type, const std::vector<std::uint8_t>& data, std::uint16_t codec,
                                 std::uint8_t flags) {
    std::uint8_t header[28] = {};
    iotc::wire::writeU16(header, codec);
    header[2] = flags;
    iotc::wire::writeU16(header + 8, 640);
    iotc::wire::writeU16(header + 10, 360);
    iotc::wire::writeU32(header + 20, 1700000000u);
    PayloadWriter w;
    w.u32(0).bytes(header, sizeof header).bytes(data.data(), data.size());
    return send(type, 0, w.data());
}

// Takes the first queued message of this type, so messages of other types stay queued in order for
// later calls. Every wake-up rescans the queue, and the deadline is fixed once at entry, so
// spurious wake-ups never lengthen the wait.
bool FakeCamera::Peer::waitFor(std::uint8_t type, Message& out, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (auto it = received.begin(); it != received.end(); ++it) {
            if (it->type == type) {
                out = std::move(*it);
                received.erase(it);
                return true;
            }
        }
        if (cv.wait_until(lock, deadline) == std::cv_status::timeout) return false;
    }
}

// The predicate form also returns true at once for a peer that ended before the call; otherwise it
// returns false after timeoutMs.
bool FakeCamera::Peer::waitGone(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return gone; });
}

FakeCamera::FakeCamera(Options options) : options_(std::move(options)) {
    // Port 0 lets the system pick a free port, reported into port_ before the accept thread
    // starts; serve puts port_ into lookup replies.
    listenFd_ = iotc::net::listenTcp("127.0.0.1", 0, &port_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// Stopping the accept thread first means threads_ no longer grows. Shutting down each registered
// peer's connection makes its serve loop see the end, so every thread can be joined; the listening
// socket is closed last.
FakeCamera::~FakeCamera() {
    stopping_.store(true);
    acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(m_);
        for (auto& p : peers_) p->conn.shutdown();
    }
    for (auto& t : threads_) t.join();
    ::close(listenFd_);
}

// n is 1-based: the n-th session is peers_[n-1], in the order serve registered greetings. Returns
// null if fewer than n sessions were greeted within timeoutMs.
std::shared_ptr<FakeCamera::Peer> FakeCamera::waitSession(int n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return static_cast<int>(peers_.size()) >= n; }))
        return nullptr;
    return peers_[static_cast<std::size_t>(n - 1)];
}

void FakeCamera::acceptLoop() {
    while (!stopping_.load()) {
        // The 50 ms accept limit makes the loop re-check stopping_ at least that often; a negative
        // fd means no connection came and the loop just goes round.
        const int fd = iotc::net::acceptTcp(listenFd_, 50);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_);
        threads_.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeCamera::serve(int fd) {
    auto peer = std::make_shared<Peer>(fd);
    Message m;
    // A connection that sends no framed message within 5 s, or whose first message is neither a
    // lookup nor a greeting, is dropped without a reply.
    if (peer->conn.receive(m, 5000) != WireConnection::kMessage) return;
    if (m.type == iotc::wire::kLookup) {
        PayloadReader r(m.payload);
        std::string uid;
        r.text(uid, iotc::wire::kMaxUid);
        // The code is 0 only for an exact uid match. The reply carries this same port and address,
        // so the client's next connection comes back here for the greeting.
        const bool known = uid == options_.uid;
        peer->send(iotc::wire::kLookupReply, 0,
                   PayloadWriter().i32(known ? 0 : ULO_IOTC_ERR_UNKNOWN_DEVICE).u16(port_).text("127.0.0.1").take());
        return;
    }
    if (m.type != iotc::wire::kHello) return;
    peer->keepAlive = options_.keepAlive;
    {
        // Registering before the greeting reply lets waitSession return the peer even when
        // answerGreeting is false.
        std::lock_guard<std::mutex> lock(m_);
        peers_.push_back(peer);
        cv_.notify_all();
    }
    if (options_.answerGreeting)
        peer->send(iotc::wire::kHelloReply, 0, PayloadWriter().i32(0).u32(7).u8(ULO_IOTC_MODE_LAN).u8(4).take());
    for (;;) {
        // The 20 ms limit makes the loop reach the keep-alive check regularly even while the
        // client is silent.
        const auto r = peer->conn.receive(m, 20);
        if (r == WireConnection::kClosed || r == WireConnection::kBroken) break;
        if (r == WireConnection::kMessage) {
            if (m.type == iotc::wire::kAuth && options_.answerAuth) {
                PayloadReader pr(m.payload);
                std::string account, password;
                pr.text(account, iotc::wire::kMaxAccount);
                pr.text(password, iotc::wire::kMaxPassword);
                // Only the password is compared; the account is read but not checked.
                const int code = password == options_.password ? 0 : ULO_AV_ERR_WRONG_PASSWORD;
                peer->send(iotc::wire::kAuthReply, m.channel, PayloadWriter().i32(code).u32(0).u8(1).take());
            } else if (m.type == iotc::wire::kRdtOpen && options_.answerRdtOpen) {
                peer->send(iotc::wire::kRdtOpenReply, m.channel, PayloadWriter().i32(0).take());
            }
            const bool close = m.type == iotc::wire::kClose;
            {
                std::lock_guard<std::mutex> lock(peer->m);
                // Every message except keep-alives is queued for waitFor, including the auth,
                // RDT-open and close messages.
                if (m.type != iotc::wire::kKeepAlive) peer->received.push_back(m);
                peer->cv.notify_all();
            }
            if (close) break;
        }
        // Sends a keep-alive once the time since this connection last sent reaches the library's
        // keepAliveMs tuning, unless the test has turned keep-alives off.
        if (peer->keepAlive.load() && iotc::wire::steadyMs() - peer->conn.lastSendMs() >= iotc::tuning().keepAliveMs)
            peer->send(iotc::wire::kKeepAlive, 0);
    }
    // Reached on a client close, a broken stream, or the destructor's shutdown; in each case
    // waitGone callers are woken.
    std::lock_guard<std::mutex> lock(peer->m);
    peer->gone = true;
    peer->cv.notify_all();
}
