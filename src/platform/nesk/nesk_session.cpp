/*
 * Runs one camera session on its own thread. establish gets a connect ticket through the RPC hook,
 * resolves the P2P id at the directory, connects over TCP and exchanges Hello and HelloReply.
 * serve then reads messages until stop, loss of the connection or silence, and dispatch hands each
 * one to the application's callbacks. closing_ is the stop flag that every wait polls, and
 * fdMutex_ guards fd_ against sends from other threads and the thread's own final close.
 */
#include "nesk_session.h"

#include "nesk_wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace nesk {

namespace {

// Bound for the camera's HelloReply, checked between 200 ms polls.
constexpr int kHelloTimeoutMs = 60000;
// Rate example: 600000 bytes over 5000 ms gives 600000*1000/5000 = 120000 bytes per second.
constexpr int kStatisticPeriodMs = 5000;

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The text value of key in a flat JSON object, or "".
std::string jsonValue(const std::string& json, const std::string& key) {
    // Finds the first quoted occurrence of key and returns the text between the next pair of
    // quotes, with no unescaping; for {"p2p_id":"AB","ticket":"x"} and key ticket it gives x.
    const std::size_t k = json.find("\"" + key + "\"");
    if (k == std::string::npos) return {};
    std::size_t q = json.find(':', k + key.size() + 2);
    if (q == std::string::npos) return {};
    q = json.find('"', q);
    if (q == std::string::npos) return {};
    const std::size_t end = json.find('"', q + 1);
    return end == std::string::npos ? std::string() : json.substr(q + 1, end - q - 1);
}

// Sixteen hex digits from a 64-bit generator seeded once per process; the mutex serialises
// sessions drawing from it. establish sends the same nonce in the ticket request and in the Hello.
std::string nonce() {
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard<std::mutex> lock(m);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
    return buf;
}

}  // namespace

Session::Session(std::uint32_t handle, std::string did, std::string model, std::string clientKind, Callbacks callbacks,
                 std::string directoryHost, std::uint16_t directoryPort, Timeouts timeouts, RpcCall rpc)
    : handle_(handle),
      did_(std::move(did)),
      model_(std::move(model)),
      clientKind_(std::move(clientKind)),
      cb_(callbacks),
      directoryHost_(std::move(directoryHost)),
      directoryPort_(directoryPort),
      timeouts_(timeouts),
      rpc_(rpc) {}

// Joins the thread before the members go away, because run uses this.
Session::~Session() {
    close();
}

void Session::start() {
    thread_ = std::thread([this] { run(); });
}

void Session::close() {
    // Set first so that every wait polling closing_ gives up within about 100 ms, while shutdown
    // wakes a recv or send blocked on the socket at once.
    closing_.store(true);
    {
        std::lock_guard<std::mutex> lock(fdMutex_);
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    if (!thread_.joinable()) return;
    // Joining from the session's own thread, for instance from a callback, would deadlock, so the
    // thread is detached to finish on its own.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

std::int32_t Session::send(std::uint32_t type, std::int32_t command, const void* data, std::uint32_t length) {
    // Sends are refused before HelloReply accepts the session, after the camera is gone and once
    // close has begun.
    if (!connected_.load() || closing_.load()) return NESK_ERR_NOT_CONNECTED;
    if (length > 0 && !data) return NESK_ERR_ARGUMENT;
    wire::Bytes payload;
    // Command 7 with 3 bytes of data yields a 7-byte payload: the u32 command, then the data.
    if (type == wire::kCommand) wire::putU32(payload, static_cast<std::uint32_t>(command));
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (length) payload.insert(payload.end(), p, p + length);
    std::lock_guard<std::mutex> lock(fdMutex_);
    // Checked again under the lock, because run may have closed the socket since the connected_
    // check.
    if (fd_ < 0) return NESK_ERR_NOT_CONNECTED;
    return wire::sendMessage(fd_, type, payload) ? NESK_OK : NESK_ERR_SEND;
}

void Session::run() {
    // serve runs only after a successful handshake; the socket is then closed under fdMutex_ and
    // fd_ reset, so a later send returns NESK_ERR_NOT_CONNECTED.
    if (establish()) serve();
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Before the connected callback has stored one, userContext_ is still null.
void Session::reportError(std::int32_t code) {
    if (!closing_.load() && cb_.error) cb_.error(handle_, code, userContext_);
}

bool Session::establish() {
    // A ticket from the cloud names the camera's P2P id and lets it accept us.
    const std::string n = nonce();
    const std::string params = "{\"did\":" + jsonText(did_) + ",\"nonce\":" + jsonText(n) + "}";
    std::string result;
    // The wait ends early when close sets closing_; an empty answer counts as a refusal, the same
    // as a failed one.
    if (!rpc_("nesk/connect_ticket", params, closing_, &result) || result.empty()) {
        reportError(NESK_ERR_RPC_REFUSED);
        return false;
    }
    const std::string p2pId = jsonValue(result, "p2p_id");
    const std::string ticket = jsonValue(result, "ticket");
    if (p2pId.empty() || ticket.empty()) {
        reportError(NESK_ERR_RPC_REFUSED);
        return false;
    }

    std::string host;
    std::uint16_t port = 0;
    const int found =
        wire::lookup(directoryHost_, directoryPort_, p2pId, &host, &port, timeouts_.socketConnectMs, &closing_);
    if (found != 0) {
        // kLookupOffline maps to error 4, 1 (the directory could not be asked) maps to 6, and any
        // other non-zero result maps to 1.
        reportError(found == wire::kLookupOffline ? NESK_ERR_UNREACHABLE
                    : found == 1                  ? NESK_ERR_NETWORK
                                                  : NESK_ERR_UNKNOWN_DEVICE);
        return false;
    }
    const int fd = wire::connectTcp(host, port, timeouts_.socketConnectMs, &closing_);
    if (fd < 0) {
        reportError(NESK_ERR_UNREACHABLE);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(fdMutex_);
        // Stored under the lock so that close can shut the socket down during the handshake; the
        // check that follows catches a close that came just before.
        fd_ = fd;
    }
    if (closing_.load()) return false;

    const std::string hello = "{\"client\":" + jsonText(clientKind_) + ",\"did\":" + jsonText(did_) +
                              ",\"model\":" + jsonText(model_) + ",\"nonce\":" + jsonText(n) +
                              ",\"ticket\":" + jsonText(ticket) + "}";
    {
        std::lock_guard<std::mutex> lock(fdMutex_);
        if (!wire::sendMessage(fd_, wire::kHello, reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size())) {
            reportError(NESK_ERR_UNREACHABLE);
            return false;
        }
    }
    wire::Message m;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelloTimeoutMs);
    for (;;) {
        // Messages other than a HelloReply of at least 4 bytes are skipped until the 60 s
        // deadline.
        const int r = wire::receiveMessage(fd, m, 200, &closing_);
        if (r < 0) {
            reportError(NESK_ERR_UNREACHABLE);
            return false;
        }
        if (r == 1 && m.type == wire::kHelloReply && m.payload.size() >= 4) break;
        if (std::chrono::steady_clock::now() > deadline) {
            reportError(NESK_ERR_TIMEOUT);
            return false;
        }
    }
    const std::int32_t answer = static_cast<std::int32_t>(wire::getU32(m.payload.data()));
    if (answer != 0) {
        // The camera's code is passed on as it is, for example 3 when it refuses the session.
        reportError(answer);
        return false;
    }
    // A close during the handshake suppresses the connected callback.
    if (closing_.load()) return false;
    connected_.store(true);
    if (cb_.connected) cb_.connected(handle_, &userContext_);
    return true;
}

void Session::serve() {
    using Clock = std::chrono::steady_clock;
    std::int64_t bytes = 0;
    auto since = Clock::now();
    // Anything the camera sends, keep-alives included, shows it is there.
    auto lastHeard = Clock::now();
    // With the default 10000 ms and 500 ms polls, silence is noticed within about one poll after
    // the bound.
    const auto silenceLimit = std::chrono::milliseconds(timeouts_.silenceMs);
    wire::Message m;
    for (;;) {
        const int r = wire::receiveMessage(fd_, m, 500, &closing_);
        // After close the loop leaves without any callback, even when the read failed because of
        // the shutdown.
        if (closing_.load()) return;
        if (r < 0) {
            // The camera went away under a playing session.
            endServing(kGoneClosed);
            return;
        }
        const auto now = Clock::now();
        if (r == 1) {
            lastHeard = now;
            bytes += std::int64_t(m.payload.size());
            dispatch(m.type, m.payload.data(), m.payload.size());
        } else if (now - lastHeard >= silenceLimit) {
            // Still connected as far as TCP knows, but the camera says
            // nothing: the same as gone, so that the application can retry.
            endServing(kGoneSilent);
            return;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
        // Checked after every poll, so a period runs 5 s plus at most one poll, and the rate
        // divides by the milliseconds actually measured.
        if (ms >= kStatisticPeriodMs) {
            if (!closing_.load() && cb_.statistic)
                cb_.statistic(handle_, static_cast<std::int32_t>(bytes * 1000 / ms), userContext_);
            bytes = 0;
            since = Clock::now();
        }
    }
}

void Session::endServing(std::int32_t reason) {
    // Cleared before the callbacks run, so a send made from them gets NESK_ERR_NOT_CONNECTED.
    connected_.store(false);
    reportError(NESK_ERR_UNREACHABLE);
    if (!closing_.load() && cb_.disconnected) cb_.disconnected(handle_, reason, userContext_);
}

void Session::dispatch(std::uint32_t type, const std::uint8_t* p, std::size_t size) {
    if (closing_.load()) return;
    switch (type) {
        case wire::kFrame: {
            // A frame shorter than the 32-byte header, or whose header length differs from the
            // bytes after it, is dropped; a 1032-byte payload needs length 1000.
            if (size < sizeof(NeskFrameHeader) || !cb_.frame) return;
            NeskFrameHeader h;
            // Copied out because the payload buffer carries no alignment guarantee for the struct.
            std::memcpy(&h, p, sizeof h);
            const std::size_t dataSize = size - sizeof h;
            if (h.length != dataSize) return;
            cb_.frame(handle_, &h, p + sizeof h, userContext_);
            return;
        }
        case wire::kRdtData:
            if (cb_.rdt) cb_.rdt(handle_, p, static_cast<std::uint32_t>(size), userContext_);
            return;
        case wire::kCommandReply:
            // Layout: u32 command, i32 result, then the rest as payload; a reply of fewer than 8
            // bytes is dropped.
            if (size >= 8 && cb_.command)
                cb_.command(handle_, static_cast<std::int32_t>(wire::getU32(p)),
                            static_cast<std::int32_t>(wire::getU32(p + 4)), p + 8, static_cast<std::uint32_t>(size - 8),
                            userContext_);
            return;
        default: return;  // keep-alives and anything newer
    }
}

}  // namespace nesk
