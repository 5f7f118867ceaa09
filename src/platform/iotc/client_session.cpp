/*
 * Runs one client session to a camera. connect looks the camera up through a directory server,
 * greets it, and starts a reader thread running readerLoop until the peer closes, goes silent or
 * sends something that does not parse. The reader parses each message in handle and stores it
 * under m_ into session state: the auth reply, the io-control queue, the video and audio frame
 * queues, and per-channel RDT buffers. Callers on other threads wait on cv_ or mediaCv_ and take
 * items out. state_ goes from kReserved to kConnecting to kConnected, then to a peer-ended state
 * or kClosed, and errors are chosen from it.
 */
#include "iotc/client_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "iotc/iotc_tuning.h"
#include "iotc/socket_util.h"

namespace iotc {

using wire::Message;
using wire::PayloadReader;
using wire::PayloadWriter;
using wire::WireConnection;

namespace {

// Longest single wait on a socket, so deadlines, stop requests, keep-alives and silence are
// checked at least every 50 ms.
constexpr int kSliceMs = 50;

std::chrono::milliseconds ms(long long v) {
    return std::chrono::milliseconds(v);
}

}  // namespace

ClientSession::ClientSession(int sid) : sid_(sid) {}

ClientSession::~ClientSession() {
    close();
}

// ---- connect ----------------------------------------------------------------

int ClientSession::stopCode() const {
    // closing_ is checked first: a session being closed reports an invalid sid rather than a
    // stopped connect.
    if (closing_.load()) return ULO_IOTC_ERR_INVALID_SID;
    if (stopRequested_.load()) return ULO_IOTC_ERR_CONNECT_STOPPED;
    return 0;
}

void ClientSession::requestStop() {
    stopRequested_.store(true);
    cv_.notify_all();
    mediaCv_.notify_all();
}

// Only a reserved session may connect. Moving to kConnecting under the lock both refuses a second
// concurrent connect and makes close wait until this call has settled the state.
int ClientSession::connect(const std::string& uid, const sockaddr_in& directory) {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (state_ != State::kReserved) return ULO_IOTC_ERR_INVALID_SID;
        state_ = State::kConnecting;
    }
    std::unique_ptr<WireConnection> conn;
    int rc = stopCode();
    if (rc == 0) rc = connectSteps(uid, directory, conn);

    std::lock_guard<std::mutex> lock(m_);
    // A close that began while the steps ran wins even if they succeeded; the new connection then
    // stays in the local conn and is never stored.
    if (rc == 0 && closing_.load()) rc = ULO_IOTC_ERR_INVALID_SID;
    if (rc != 0) {
        // On failure the session goes back to kReserved so connect can be tried again, unless
        // close is waiting, in which case it ends closed. The notify wakes close's wait for the
        // state to leave kConnecting.
        state_ = closing_.load() ? State::kClosed : State::kReserved;
        cv_.notify_all();
        mediaCv_.notify_all();
        return rc;
    }
    uid_ = uid;
    conn_ = std::move(conn);
    state_ = State::kConnected;
    // The reader starts under the lock, only after conn_ is set and the state is kConnected, so
    // readerLoop always finds a connection.
    reader_ = std::thread([this] { readerLoop(); });
    cv_.notify_all();
    mediaCv_.notify_all();
    return 0;
}

// Receives in slices of at most kSliceMs until a message of the wanted type arrives, the deadline
// passes or a stop is requested. For example, with 120 ms left the waits are 50, 50 and 20 ms.
int ClientSession::awaitReply(WireConnection& conn, std::uint8_t type, Message& out, std::int64_t deadline) {
    for (;;) {
        if (const int rc = stopCode()) return rc;
        const std::int64_t left = deadline - wire::steadyMs();
        if (left <= 0) return ULO_IOTC_ERR_TIMEOUT;
        switch (conn.receive(out, static_cast<int>(std::min<std::int64_t>(left, kSliceMs)))) {
            case WireConnection::kMessage:
                if (out.type == type) return 0;
                break;  // keep-alives and anything else before the reply are skipped
            case WireConnection::kTimeout: break;
            case WireConnection::kClosed: return ULO_IOTC_ERR_NETWORK;
            case WireConnection::kBroken: return ULO_IOTC_ERR_PROTOCOL;
        }
    }
}

int ClientSession::connectSteps(const std::string& uid, const sockaddr_in& directory,
                                std::unique_ptr<WireConnection>& out) {
    // One deadline covers both the directory lookup and the camera greeting. left() gives the time
    // remaining, never below zero, and is passed to each connectTcp.
    const std::int64_t deadline = wire::steadyMs() + tuning().connectMs;
    auto stop = [this] { return stopCode() != 0; };
    auto left = [deadline] { return static_cast<int>(std::max<std::int64_t>(0, deadline - wire::steadyMs())); };

    // 1. Ask the directory where the camera is.
    bool stopped = false;
    int fd = net::connectTcp(directory, left(), stop, &stopped);
    if (fd < 0) {
        // A stop seen by connectTcp reports the stop code. Otherwise a failure with no time left
        // counts as a timeout, and any other failure as a network error.
        if (stopped) return stopCode();
        return left() == 0 ? ULO_IOTC_ERR_TIMEOUT : ULO_IOTC_ERR_NETWORK;
    }
    std::string host;
    std::uint16_t port = 0;
    {
        WireConnection dir(fd);
        if (!dir.send(wire::kLookup, 0, PayloadWriter().text(uid).take())) return ULO_IOTC_ERR_NETWORK;
        Message reply;
        if (const int rc = awaitReply(dir, wire::kLookupReply, reply, deadline)) return rc;
        PayloadReader r(reply.payload);
        std::int32_t result = 0;
        // The lookup reply holds result, port and host, in that order. A negative result is the
        // directory's own error code and is returned as is.
        if (!r.i32(result) || !r.u16(port) || !r.text(host, wire::kMaxHost)) return ULO_IOTC_ERR_PROTOCOL;
        if (result < 0) return result;
    }

    // 2. Greet the camera.
    sockaddr_in camera{};
    if (!net::resolveIPv4(host, port, camera)) return ULO_IOTC_ERR_PROTOCOL;
    fd = net::connectTcp(camera, left(), stop, &stopped);
    if (fd < 0) {
        if (stopped) return stopCode();
        return left() == 0 ? ULO_IOTC_ERR_TIMEOUT : ULO_IOTC_ERR_NETWORK;
    }
    auto conn = std::make_unique<WireConnection>(fd);
    if (!conn->send(wire::kHello, 0, PayloadWriter().u32(wire::kProtocolVersion).text(uid).take()))
        return ULO_IOTC_ERR_NETWORK;
    Message reply;
    if (const int rc = awaitReply(*conn, wire::kHelloReply, reply, deadline)) return rc;
    PayloadReader r(reply.payload);
    std::int32_t result = 0;
    std::uint32_t version = 0;
    std::uint8_t mode = 0;
    std::uint8_t nat = 0;
    // The hello reply holds result, version, connection mode and NAT type. They are kept only once
    // the whole reply has parsed and the result is not negative.
    if (!r.i32(result) || !r.u32(version) || !r.u8(mode) || !r.u8(nat)) return ULO_IOTC_ERR_PROTOCOL;
    if (result < 0) return result;

    // Written under m_ because check reads them from other threads.
    std::lock_guard<std::mutex> lock(m_);
    remoteIp_ = host;
    remotePort_ = port;
    version_ = version;
    mode_ = mode;
    natType_ = nat;
    out = std::move(conn);
    return 0;
}

// ---- reader -----------------------------------------------------------------

void ClientSession::endByPeer(State s) {
    std::lock_guard<std::mutex> lock(m_);
    // Only a connected session takes the peer's end state, so a close already under way keeps
    // kClosed. A pending auth is dropped, and every waiter wakes to see the change.
    if (state_ == State::kConnected) state_ = s;
    authPending_ = false;
    cv_.notify_all();
    mediaCv_.notify_all();
}

void ClientSession::readerLoop() {
    // readerLoop is the only receiver on conn_. It runs until the peer ends the session, a message
    // fails to parse, the connection breaks, or close shuts the connection down.
    WireConnection& conn = *conn_;
    Message m;
    for (;;) {
        const auto r = conn.receive(m, kSliceMs);
        if (r == WireConnection::kMessage) {
            if (m.type == wire::kClose) {
                endByPeer(State::kRemoteClosed);
                break;
            }
            if (!handle(m)) {
                endByPeer(State::kBroken);
                break;
            }
        } else if (r == WireConnection::kClosed) {
            // A close of our own shuts the connection down, which arrives here as kClosed; that
            // case is not reported as the remote closing.
            if (!closing_.load()) endByPeer(State::kRemoteClosed);
            break;
        } else if (r == WireConnection::kBroken) {
            endByPeer(State::kBroken);
            break;
        }
        const Tuning t = tuning();
        const std::int64_t now = wire::steadyMs();
        // Receiving nothing for longer than silenceMs ends the session as a remote timeout. When
        // nothing was sent for keepAliveMs, a keep-alive goes out, so the peer sees traffic even
        // from an idle client.
        if (now - conn.lastReceiveMs() > t.silenceMs) {
            endByPeer(State::kRemoteTimeout);
            break;
        }
        if (now - conn.lastSendMs() >= t.keepAliveMs) conn.send(wire::kKeepAlive, 0);
    }
    conn.shutdown();
}

// The payload holds the camera index, then the fixed-size header, then the frame bytes. The
// counter rises only for frames accepted on the active AV channel. A frame for another channel, or
// with no AV session, is dropped but still counts as parsed, so the session is not ended.
bool ClientSession::handleFrame(Message& m, FrameQueue& queue, std::uint32_t& counter) {
    PayloadReader r(m.payload);
    FrameRecord f;
    std::uint32_t cameraIndex = 0;
    if (!r.u32(cameraIndex) || !r.bytes(f.header.data(), f.header.size())) return false;
    // The frame keeps the message's own bytes: no copy, and the reader's
    // message does not hold on to the largest frame it has seen.
    const auto prefix = static_cast<std::ptrdiff_t>(m.payload.size() - r.remaining());
    f.data = std::move(m.payload);
    f.data.erase(f.data.begin(), f.data.begin() + prefix);
    std::lock_guard<std::mutex> lock(m_);
    if (!avActive_ || m.channel != avChannel_) return true;
    f.index = counter++;
    queue.push(std::move(f));
    mediaCv_.notify_all();
    return true;
}

bool ClientSession::handle(Message& m) {
    switch (m.type) {
        case wire::kAuthReply: {
            PayloadReader r(m.payload);
            std::int32_t result = 0;
            std::uint32_t servType = 0;
            std::uint8_t resend = 0;
            if (!r.i32(result) || !r.u32(servType) || !r.u8(resend)) return false;
            std::lock_guard<std::mutex> lock(m_);
            // A reply that arrives with no startAv waiting is ignored.
            if (authPending_) {
                authReplied_ = true;
                authResult_ = result;
                servType_ = servType;
                cv_.notify_all();
                mediaCv_.notify_all();
            }
            return true;
        }
        case wire::kIoCtrl: {
            PayloadReader r(m.payload);
            IoCtrlMessage msg;
            if (!r.u32(msg.type)) return false;
            msg.data.assign(r.current(), r.current() + r.remaining());
            std::lock_guard<std::mutex> lock(m_);
            if (!avActive_ || m.channel != avChannel_) return true;
            // The queue is capped at kMaxQueuedIoCtrl by dropping the oldest message, so a caller
            // that never reads cannot make it grow without bound.
            if (ioctrl_.size() >= kMaxQueuedIoCtrl) ioctrl_.pop_front();
            ioctrl_.push_back(std::move(msg));
            cv_.notify_all();
            mediaCv_.notify_all();
            return true;
        }
        case wire::kVideo: return handleFrame(m, video_, videoCount_);
        case wire::kAudio: return handleFrame(m, audio_, audioCount_);
        case wire::kRdtOpenReply: {
            PayloadReader r(m.payload);
            std::int32_t result = 0;
            if (!r.i32(result)) return false;
            std::lock_guard<std::mutex> lock(m_);
            auto it = rdt_.find(m.channel);
            // Only the first reply for a channel opened by rdtOpen is recorded. Replies for
            // unknown channels, and repeats, are ignored.
            if (it != rdt_.end() && !it->second.peerOpen) {
                it->second.peerOpen = true;
                it->second.openResult = result;
                cv_.notify_all();
                mediaCv_.notify_all();
            }
            return true;
        }
        case wire::kRdtData: {
            std::lock_guard<std::mutex> lock(m_);
            auto it = rdt_.find(m.channel);
            if (it == rdt_.end() || it->second.peerClosed) return true;
            // Going past kMaxRdtBuffer counts as a protocol break: handle returns false and the
            // reader ends the session as broken.
            if (it->second.data.size() + m.payload.size() > kMaxRdtBuffer) return false;
            it->second.data.insert(it->second.data.end(), m.payload.begin(), m.payload.end());
            cv_.notify_all();
            mediaCv_.notify_all();
            return true;
        }
        case wire::kRdtClose: {
            std::lock_guard<std::mutex> lock(m_);
            auto it = rdt_.find(m.channel);
            if (it != rdt_.end()) {
                it->second.peerClosed = true;
                cv_.notify_all();
                mediaCv_.notify_all();
            }
            return true;
        }
        default: return true;  // keep-alives and messages we do not use
    }
}

// ---- session ----------------------------------------------------------------

void ClientSession::close() {
    // closing_ is set before taking the lock so that connect, awaitReply and the reader see it
    // without the lock. The wait below lets a connect in progress settle first; otherwise it could
    // store a connection after close.
    closing_.store(true);
    State before;
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.notify_all();
        mediaCv_.notify_all();
        cv_.wait(lock, [this] { return state_ != State::kConnecting; });
        before = state_;
        // All per-session state is dropped under the lock and waiters are woken, so blocked calls
        // return with the closed state's error.
        state_ = State::kClosed;
        avActive_ = false;
        authPending_ = false;
        rdt_.clear();
        video_.clear();
        audio_.clear();
        ioctrl_.clear();
        cv_.notify_all();
        mediaCv_.notify_all();
    }
    if (conn_) {
        // The close message goes out only if the session was connected. Shutting the connection
        // down makes the reader's receive return, which ends its loop.
        if (before == State::kConnected) conn_->send(wire::kClose, 0, PayloadWriter().i32(0).take());
        conn_->shutdown();
    }
    // The join is skipped when close runs on the reader thread itself, since that thread would
    // otherwise wait on itself.
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
}

// Returns zero when connected, or the remote's close or timeout code when the peer ended the
// session, and invalid sid otherwise. info is filled in for the peer-ended states too; the memset
// leaves each cut string zero-terminated.
int ClientSession::check(UloIotcSessionInfo* info) {
    std::lock_guard<std::mutex> lock(m_);
    int rc = 0;
    switch (state_) {
        case State::kConnected: rc = 0; break;
        case State::kRemoteClosed: rc = ULO_IOTC_ERR_CLOSED_BY_REMOTE; break;
        case State::kRemoteTimeout: rc = ULO_IOTC_ERR_REMOTE_TIMEOUT; break;
        default: return ULO_IOTC_ERR_INVALID_SID;
    }
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->mode = mode_;
        std::strncpy(info->remoteIp, remoteIp_.c_str(), sizeof info->remoteIp - 1);
        info->remotePort = remotePort_;
        std::strncpy(info->uid, uid_.c_str(), sizeof info->uid - 1);
        info->version = version_;
        info->natType = natType_;
    }
    return rc;
}

bool ClientSession::channelUsedLocked(int channel) const {
    return lent_.test(static_cast<std::size_t>(channel)) || (avActive_ && avChannel_ == channel) ||
           rdt_.count(static_cast<std::uint8_t>(channel)) > 0;
}

// Hands out the lowest channel that is not lent, not carrying AV and not open for RDT, and marks
// it lent. startAv and rdtClose clear the mark.
int ClientSession::freeChannel() {
    std::lock_guard<std::mutex> lock(m_);
    if (state_ != State::kConnected) return ULO_IOTC_ERR_INVALID_SID;
    for (int ch = 0; ch < wire::kMaxChannels; ++ch) {
        if (!channelUsedLocked(ch)) {
            lent_.set(static_cast<std::size_t>(ch));
            return ch;
        }
    }
    return ULO_IOTC_ERR_NO_FREE_CHANNEL;
}

// ---- AV ---------------------------------------------------------------------

int ClientSession::avErrorLocked(int whenConnected) const {
    // whenConnected is returned only while connected with AV active. Callers pass 0 to get either
    // an error or zero, or a code such as ULO_AV_ERR_TIMEOUT to report it when nothing else is
    // wrong.
    switch (state_) {
        case State::kConnected: return avActive_ ? whenConnected : ULO_IOTC_ERR_INVALID_SID;
        case State::kRemoteClosed: return ULO_AV_ERR_CLOSED_BY_REMOTE;
        case State::kRemoteTimeout: return ULO_AV_ERR_REMOTE_TIMEOUT;
        default: return ULO_IOTC_ERR_INVALID_SID;
    }
}

int ClientSession::startAv(const std::string& account, const std::string& password, unsigned timeoutSec,
                           std::uint8_t channel, std::size_t videoBufferBytes, unsigned* servType) {
    // Arguments are checked before any state changes.
    if (account.size() > wire::kMaxAccount || password.size() > wire::kMaxPassword || channel >= wire::kMaxChannels)
        return ULO_AV_ERR_INVALID_ARG;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (state_ != State::kConnected) return avErrorLocked(0);
        if (avActive_ || authPending_ || rdt_.count(channel)) return ULO_AV_ERR_CHANNEL_IN_USE;
        // authPending_ lets the reader store the reply, and it refuses a second startAv meanwhile.
        authPending_ = true;
        authReplied_ = false;
    }
    const bool sent = conn_->send(wire::kAuth, channel, PayloadWriter().text(account).text(password).take());
    std::unique_lock<std::mutex> lock(m_);
    if (sent) {
        // Waits up to timeoutSec for the reply or a change of state. A failed send leaves nothing
        // to wait for.
        cv_.wait_for(lock, std::chrono::seconds(timeoutSec),
                     [this] { return authReplied_ || state_ != State::kConnected; });
    }
    const bool replied = authReplied_;
    authPending_ = false;
    authReplied_ = false;
    if (state_ != State::kConnected) return avErrorLocked(0);
    // No reply means a timeout if the request went out, and an invalid sid otherwise.
    if (!replied) return sent ? ULO_AV_ERR_TIMEOUT : ULO_IOTC_ERR_INVALID_SID;
    if (authResult_ < 0) return authResult_;
    avActive_ = true;
    avChannel_ = channel;
    // The channel moves from lent to AV. The queues start empty, with the video bound given, so
    // nothing from an earlier AV session is delivered.
    lent_.reset(channel);
    video_.clear();
    video_.setBound(videoBufferBytes);
    audio_.clear();
    ioctrl_.clear();
    if (servType) *servType = servType_;
    return 0;
}

void ClientSession::stopAv() {
    std::uint8_t channel = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!avActive_) return;
        avActive_ = false;
        channel = avChannel_;
        video_.clear();
        audio_.clear();
        ioctrl_.clear();
        cv_.notify_all();
        mediaCv_.notify_all();
        // The local AV state is dropped either way; the stop message goes out only while
        // connected.
        if (state_ != State::kConnected) return;
    }
    conn_->send(wire::kAvStop, channel);
}

int ClientSession::sendIoCtrl(unsigned type, const char* data, int size) {
    std::uint8_t channel = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (const int rc = avErrorLocked(0)) return rc;
        channel = avChannel_;
    }
    PayloadWriter w;
    w.u32(type).bytes(data, static_cast<std::size_t>(size));
    if (conn_->send(wire::kIoCtrl, channel, w.data())) return 0;
    std::lock_guard<std::mutex> lock(m_);
    const int rc = avErrorLocked(0);
    // A send that fails while the state still reads connected is reported as an invalid sid, never
    // as success.
    return rc == 0 ? ULO_IOTC_ERR_INVALID_SID : rc;
}

int ClientSession::recvIoCtrl(unsigned* type, char* buf, int bufSize, unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait_for(lock, ms(timeoutMs), [this] { return !ioctrl_.empty() || avErrorLocked(0) != 0; });
    // After a timeout the queue is empty, and avErrorLocked gives the timeout only while still
    // connected with AV active. The message is popped before the size check, so one too large for
    // buf is not offered again.
    if (ioctrl_.empty() || !avActive_) return avErrorLocked(ULO_AV_ERR_TIMEOUT);
    IoCtrlMessage msg = std::move(ioctrl_.front());
    ioctrl_.pop_front();
    if (msg.data.size() > static_cast<std::size_t>(bufSize)) return ULO_AV_ERR_BUFFER_TOO_SMALL;
    if (type) *type = msg.type;
    if (!msg.data.empty()) std::memcpy(buf, msg.data.data(), msg.data.size());
    return static_cast<int>(msg.data.size());
}

namespace {

void copyHeader(const FrameRecord& f, char* info, int infoSize, int* actualInfoSize) {
    // Copies at most infoSize header bytes. A null info, or an infoSize of zero or less, copies
    // nothing and reports 0.
    const int n = info ? std::min<int>(infoSize, static_cast<int>(f.header.size())) : 0;
    if (n > 0) std::memcpy(info, f.header.data(), static_cast<std::size_t>(n));
    if (actualInfoSize) *actualInfoSize = std::max(n, 0);
}

}  // namespace

int ClientSession::recvVideo(char* buf, int bufSize, int* actualSize, int* expectedSize, char* info, int infoSize,
                             int* actualInfoSize, unsigned* frameIndex) {
    FrameRecord f;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!avActive_) return avErrorLocked(0);
        std::uint32_t lost = 0;
        // A pending loss is reported before any queued frame, and its index is handed back through
        // frameIndex.
        if (video_.takeLoss(lost)) {
            if (frameIndex) *frameIndex = lost;
            return ULO_AV_ERR_FRAME_LOST;
        }
        if (!video_.pop(f)) return avErrorLocked(ULO_AV_ERR_NO_DATA);
    }
    const int size = static_cast<int>(f.data.size());
    // A frame larger than bufSize is cut to fit and still leaves the queue. expectedSize carries
    // the full size and the result is ULO_AV_ERR_BUFFER_TOO_SMALL; for example, a 5000-byte frame
    // into 4096 bytes copies 4096.
    const int copied = std::min(size, bufSize);
    if (copied > 0) std::memcpy(buf, f.data.data(), static_cast<std::size_t>(copied));
    if (actualSize) *actualSize = copied;
    if (expectedSize) *expectedSize = size;
    copyHeader(f, info, infoSize, actualInfoSize);
    if (frameIndex) *frameIndex = f.index;
    return size > bufSize ? ULO_AV_ERR_BUFFER_TOO_SMALL : size;
}

int ClientSession::waitMedia(bool audio, unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(m_);
    const FrameQueue& queue = audio ? audio_ : video_;
    const auto ready = [&] {
        return !avActive_ || state_ != State::kConnected || queue.size() > 0 || queue.lossPending();
    };
    // Every change that handle and the session methods make notifies mediaCv_. Zero means a frame
    // or a loss is ready to take; otherwise the state's error or no data is returned.
    if (!mediaCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) return ULO_AV_ERR_NO_DATA;
    if (queue.size() > 0 || queue.lossPending()) return 0;
    return avErrorLocked(ULO_AV_ERR_NO_DATA);
}

int ClientSession::recvAudio(char* buf, int bufSize, char* info, int infoSize, unsigned* frameIndex) {
    FrameRecord f;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!avActive_) return avErrorLocked(0);
        std::uint32_t lost = 0;
        if (audio_.takeLoss(lost)) {
            if (frameIndex) *frameIndex = lost;
            return ULO_AV_ERR_FRAME_LOST;
        }
        if (!audio_.pop(f)) return avErrorLocked(ULO_AV_ERR_NO_DATA);
    }
    const int size = static_cast<int>(f.data.size());
    copyHeader(f, info, infoSize, nullptr);
    if (frameIndex) *frameIndex = f.index;
    // Here, unlike recvVideo, a frame too large for buf copies nothing, although it has already
    // left the queue.
    if (size > bufSize) return ULO_AV_ERR_BUFFER_TOO_SMALL;
    if (size > 0) std::memcpy(buf, f.data.data(), static_cast<std::size_t>(size));
    return size;
}

// ---- RDT --------------------------------------------------------------------

int ClientSession::rdtErrorLocked(int whenConnected) const {
    switch (state_) {
        // Same mapping as for AV but with RDT codes, and whenConnected is returned whenever the
        // session is connected.
        case State::kConnected: return whenConnected;
        case State::kRemoteClosed: return ULO_RDT_ERR_CLOSED_BY_REMOTE;
        case State::kRemoteTimeout: return ULO_RDT_ERR_REMOTE_TIMEOUT;
        default: return ULO_IOTC_ERR_INVALID_SID;
    }
}

// A handle is the channel plus the generation that rdtOpen returned. A stale handle, for a channel
// since closed and reopened, meets another generation and gets null.
ClientSession::RdtChannel* ClientSession::rdtLocked(std::uint8_t channel, int generation) {
    auto it = rdt_.find(channel);
    return (it == rdt_.end() || it->second.generation != generation) ? nullptr : &it->second;
}

int ClientSession::rdtOpen(std::uint8_t channel, int timeoutMs) {
    if (channel >= wire::kMaxChannels || timeoutMs < 0) return ULO_RDT_ERR_INVALID_ARG;
    int generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (const int rc = rdtErrorLocked(0)) return rc;
        if (rdt_.count(channel) || (avActive_ && avChannel_ == channel)) return ULO_RDT_ERR_CHANNEL_IN_USE;
        // Generations wrap within 30 bits, so they stay non-negative and rdtOpen's result cannot
        // be mistaken for an error code. The entry is made before sending, so the reader can
        // record the reply.
        generation = rdtGeneration_++ & 0x3FFFFFFF;
        rdt_[channel].generation = generation;
    }
    const bool sent = conn_->send(wire::kRdtOpen, channel);
    std::unique_lock<std::mutex> lock(m_);
    if (sent) {
        cv_.wait_for(lock, ms(timeoutMs), [&] {
            const RdtChannel* c = rdtLocked(channel, generation);
            return !c || c->peerOpen || state_ != State::kConnected;
        });
    }
    RdtChannel* c = rdtLocked(channel, generation);
    int rc = 0;
    if (!c || state_ != State::kConnected) {
        // If the entry is gone or the session has left kConnected, the state's error is returned,
        // or invalid id while still connected.
        rc = rdtErrorLocked(ULO_RDT_ERR_INVALID_ID);
    } else if (!c->peerOpen) {
        rc = sent ? ULO_RDT_ERR_TIMEOUT : ULO_IOTC_ERR_INVALID_SID;
    } else if (c->openResult < 0) {
        rc = c->openResult;
    }
    if (rc == 0) return generation;
    // On failure the local entry is removed. While connected, the peer is also told to close the
    // channel, with the lock released for the send.
    if (c) rdt_.erase(channel);
    if (state_ == State::kConnected) {
        lock.unlock();
        conn_->send(wire::kRdtClose, channel);
    }
    return rc;
}

int ClientSession::rdtWrite(std::uint8_t channel, int generation, const char* data, int size) {
    {
        std::lock_guard<std::mutex> lock(m_);
        const RdtChannel* c = rdtLocked(channel, generation);
        if (!c) return rdtErrorLocked(ULO_RDT_ERR_INVALID_ID);
        if (const int rc = rdtErrorLocked(0)) return rc;
        if (c->peerClosed) return ULO_RDT_ERR_CLOSED_BY_REMOTE;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    for (int done = 0; done < size;) {
        // Data goes out in chunks of at most kMaxRdtChunk; with a chunk of 4096, 10000 bytes go as
        // 4096, 4096 and 1808. A failed chunk ends the write with an error, without reporting the
        // bytes already sent.
        const int n = std::min<int>(size - done, static_cast<int>(wire::kMaxRdtChunk));
        if (!conn_->send(wire::kRdtData, channel, p + done, static_cast<std::size_t>(n))) {
            std::lock_guard<std::mutex> lock(m_);
            const int rc = rdtErrorLocked(0);
            return rc == 0 ? ULO_IOTC_ERR_INVALID_SID : rc;
        }
        done += n;
    }
    return size;
}

int ClientSession::rdtRead(std::uint8_t channel, int generation, char* buf, int size, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_);
    // A negative timeout counts as zero. Buffered bytes, up to size, are returned before a peer
    // close is reported, so data received before the close is still read.
    cv_.wait_for(lock, ms(std::max(timeoutMs, 0)), [&] {
        const RdtChannel* c = rdtLocked(channel, generation);
        return !c || !c->data.empty() || c->peerClosed || state_ != State::kConnected;
    });
    RdtChannel* c = rdtLocked(channel, generation);
    if (!c) return rdtErrorLocked(ULO_RDT_ERR_INVALID_ID);
    if (!c->data.empty()) {
        const int n = std::min<int>(size, static_cast<int>(c->data.size()));
        std::copy(c->data.begin(), c->data.begin() + n, buf);
        c->data.erase(c->data.begin(), c->data.begin() + n);
        return n;
    }
    if (c->peerClosed) return ULO_RDT_ERR_CLOSED_BY_REMOTE;
    return rdtErrorLocked(ULO_RDT_ERR_TIMEOUT);
}

void ClientSession::rdtClose(std::uint8_t channel, int generation) {
    {
        std::lock_guard<std::mutex> lock(m_);
        // Closing an unknown or stale handle does nothing. Otherwise the entry and its lent mark
        // go, and the peer is told only while connected.
        if (!rdtLocked(channel, generation)) return;
        rdt_.erase(channel);
        lent_.reset(channel);
        cv_.notify_all();
        mediaCv_.notify_all();
        if (state_ != State::kConnected) return;
    }
    conn_->send(wire::kRdtClose, channel);
}

}  // namespace iotc
