/*
 * Runs one client's connection to a simulated camera over the wire protocol. start() launches a
 * reader thread that receives messages in short slices and moves the session through greeting,
 * authentication and the AV phase. On the way it handles io-control commands and RDT channel
 * traffic and sends keep-alives. The reader starts the streamer thread, which paces video and
 * audio frames, and joins it on exit. Both threads share the phase, stream settings, playback
 * state and RDT endpoints under m_, and cv_ wakes the streamer whenever these change or the
 * session ends. Fault switches on the camera make the session hold, refuse, withhold, delay, split
 * or damage what it sends.
 */
#include "camera_session.h"

#include <sodium.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "camera_motor.h"
#include "iotc/iotc_api.h"
#include "iotc/iotc_tuning.h"
#include "iotc/wire_codec.h"
#include "sim_camera.h"

namespace simcam {

using iotc::wire::Message;
using iotc::wire::PayloadReader;
using iotc::wire::PayloadWriter;
using iotc::wire::WireConnection;

namespace {

// Receive timeout of the reader loop, so silence and keep-alive checks run at least this often
// even when no message arrives.
constexpr int kSliceMs = 50;
// Sent unchanged in every hello reply together with kNatType.
constexpr std::uint32_t kFirmwareVersion = 0x0301000A;
constexpr std::uint8_t kNatType = 3;
constexpr auto kAudioPeriod = std::chrono::milliseconds(20);
// Cap on buffered bytes per RDT channel that do not yet form a whole 4-byte word; beyond it the
// buffer is dropped.
constexpr std::size_t kMaxRdtPending = 4096;
// A 4-byte word with this value in an RDT data stream asks for one recordings list.
constexpr std::uint32_t kRecordingsRequest = 6;

// io-control commands
constexpr unsigned kStart = 0x1FF;
constexpr unsigned kRdtStart = 0x200;
constexpr unsigned kRdtStop = 0x201;
constexpr unsigned kDisconnect = 0x2FF;
constexpr unsigned kAudioOn = 0x300;
constexpr unsigned kAudioOff = 0x301;
constexpr unsigned kQuality = 0x320;
constexpr unsigned kMotorBinary = 0x1001;
constexpr unsigned kPlayback = 0xF001;
constexpr unsigned kMotorJson = 0xF005;
constexpr unsigned kMotorReply = 0xF006;

// Frame codecs in the 28-byte header.
constexpr std::uint16_t kCodecH264 = 78;
constexpr std::uint16_t kCodecH265 = 80;
constexpr std::uint16_t kCodecPcm = 136;
constexpr std::uint16_t kCodecAlaw = 138;

// Quality 1 is SD; every other value (auto, HD) streams HD.
constexpr int kQualitySd = 1;

// Invalid JSON or a JSON array yields an empty object, so every later value() lookup falls back to
// its default.
QJsonObject jsonObject(const std::vector<std::uint8_t>& data) {
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size())));
    return doc.isObject() ? doc.object() : QJsonObject();
}

// Layout of the 28 bytes: codec at 0, key flag at 2 and again at 16, width at 8, height at 10,
// capture time at 20; all other bytes stay zero. Audio passes 0 for width and height.
std::array<std::uint8_t, 28> frameHeader(std::uint16_t codec, bool key, int width, int height, std::uint32_t time) {
    std::array<std::uint8_t, 28> h{};
    iotc::wire::writeU16(h.data(), codec);
    h[2] = key ? 1 : 0;
    iotc::wire::writeU16(h.data() + 8, static_cast<std::uint16_t>(width));
    iotc::wire::writeU16(h.data() + 10, static_cast<std::uint16_t>(height));
    h[16] = key ? 1 : 0;
    iotc::wire::writeU32(h.data() + 20, time);
    return h;
}

// Media message body: a 4-byte running index, the 28-byte header, then the frame, so a 1000-byte
// frame gives 1032 bytes.
std::vector<std::uint8_t> mediaPayload(std::uint32_t index, const std::array<std::uint8_t, 28>& header,
                                       const std::vector<std::uint8_t>& body) {
    PayloadWriter w;
    w.u32(index).bytes(header.data(), header.size()).bytes(body.data(), body.size());
    return w.take();
}

}  // namespace

// Nothing is read or sent until start() launches the reader thread.
CameraSession::CameraSession(SimCamera& camera, int fd)
    : camera_(camera), conn_(std::make_unique<WireConnection>(fd)) {}

// Setting ending_ and shutting the connection down wakes both the streamer's wait and the reader's
// receive. Joining the reader is enough, because the reader joins the streamer before it returns.
CameraSession::~CameraSession() {
    ending_.store(true);
    cv_.notify_all();
    conn_->shutdown();
    if (reader_.joinable()) reader_.join();
}

void CameraSession::start() {
    // The reader thread creates the streamer itself, so the session needs only one thread handle
    // to own here.
    reader_ = std::thread([this] { readerLoop(); });
}

void CameraSession::closeByCamera() {
    end(true);
}

// With the silent fault on, nothing goes out, yet true is returned so callers carry on as if the
// client had the message.
bool CameraSession::send(std::uint8_t type, std::uint8_t channel, const std::vector<std::uint8_t>& payload) {
    if (camera_.faults().silent.load()) return true;  // swallowed: the client hears nothing
    return conn_->send(type, channel, payload);
}

void CameraSession::end(bool sendClose) {
    // exchange makes the close message and shutdown happen once, however many threads call end.
    if (ending_.exchange(true)) return;
    if (sendClose) send(iotc::wire::kClose, 0, PayloadWriter().i32(0).take());
    conn_->shutdown();
    cv_.notify_all();
}

// Every exit path falls through to the shared cleanup below. This covers a close, a failed
// handler, a receive error, silence from the client and ending_ set by another thread.
void CameraSession::readerLoop() {
    streamer_ = std::thread([this] { streamerLoop(); });
    Message m;
    while (!ending_.load()) {
        // Waits at most kSliceMs; a timeout is not an error and still runs the checks below.
        const auto r = conn_->receive(m, kSliceMs);
        if (r == WireConnection::kMessage) {
            if (!handle(m)) break;
        } else if (r != WireConnection::kTimeout) {
            break;
        }
        if (ignoringGreeting_.load()) continue;  // holds the client until it gives up
        const iotc::Tuning t = iotc::tuning();
        const std::int64_t now = iotc::wire::steadyMs();
        // The client must have sent something within silenceMs, whatever the phase, or the session
        // ends.
        if (now - conn_->lastReceiveMs() > t.silenceMs) break;
        bool greeted;
        {
            std::lock_guard<std::mutex> lock(m_);
            greeted = phase_ != Phase::kGreeting;
        }
        // Keep-alives go out only after the greeting, and only when nothing else has been sent for
        // keepAliveMs; frames from the streamer count as traffic.
        if (greeted && now - conn_->lastSendMs() >= t.keepAliveMs) send(iotc::wire::kKeepAlive, 0);
    }
    // Runs again after end() so a break out of the loop also stops the streamer and records that
    // the session is over.
    ending_.store(true);
    conn_->shutdown();
    cv_.notify_all();
    streamer_.join();
    // Set last, after the streamer has exited, so finished() true means both threads are done.
    finished_.store(true);
}

bool CameraSession::handle(const Message& m) {
    // A close from the client always ends the session, even while a greeting is being ignored.
    if (m.type == iotc::wire::kClose) return false;
    if (ignoringGreeting_.load()) return true;
    Phase phase;
    {
        std::lock_guard<std::mutex> lock(m_);
        // A copy of the phase is enough for dispatch; handlers that change the phase take the lock
        // again.
        phase = phase_;
    }
    // Before the greeting completes, any message other than a hello ends the session.
    if (phase == Phase::kGreeting) return m.type == iotc::wire::kHello ? onHello(m) : false;
    switch (m.type) {
        case iotc::wire::kAuth:
            // An auth message in the AV phase is ignored, so a session authenticates once until an
            // AV stop returns it to kAuth.
            if (phase == Phase::kAuth) onAuth(m);
            return true;
        case iotc::wire::kAvStop: {
            std::lock_guard<std::mutex> lock(m_);
            // Only a stop on the channel that was authenticated counts; the streamer, woken by
            // cv_, then waits until streaming starts again.
            if (phase_ == Phase::kAv && m.channel == avChannel_) {
                phase_ = Phase::kAuth;
                streaming_ = false;
                playback_ = Playback{};
                cv_.notify_all();
            }
            return true;
        }
        case iotc::wire::kIoCtrl: {
            PayloadReader r(m.payload);
            std::uint32_t type = 0;
            // An io-control payload shorter than its 4-byte command type ends the session; a
            // well-formed one outside the AV phase or on another channel is ignored.
            if (!r.u32(type)) return false;
            if (phase != Phase::kAv || m.channel != avChannel_) return true;
            return onIoCtrl(type, std::vector<std::uint8_t>(r.current(), r.current() + r.remaining()));
        }
        case iotc::wire::kRdtOpen: onRdtOpen(m.channel); return true;
        case iotc::wire::kRdtData: onRdtData(m.channel, m.payload); return true;
        case iotc::wire::kRdtClose: {
            std::lock_guard<std::mutex> lock(m_);
            auto it = rdt_.find(m.channel);
            if (it != rdt_.end()) {
                // Only the client's half of the endpoint is closed; a device-side open stays so a
                // later RDT open can be answered.
                it->second.clientOpen = false;
                it->second.pending.clear();
            }
            return true;
        }
        default: return true;
    }
}

bool CameraSession::onHello(const Message& m) {
    PayloadReader r(m.payload);
    std::uint32_t version = 0;
    std::string uid;
    // A malformed hello, or a UID longer than kMaxUid, ends the session without any reply.
    if (!r.u32(version) || !r.text(uid, iotc::wire::kMaxUid)) return false;
    int result = 0;
    // Checks run in this order, so an unknown UID is reported even for a sleeping camera, and a
    // refusal is only chosen for a known, awake camera.
    if (uid != camera_.p2pId()) {
        result = ULO_IOTC_ERR_UNKNOWN_DEVICE;
    } else if (camera_.asleep()) {
        result = ULO_IOTC_ERR_DEVICE_OFFLINE;
    } else if (camera_.faults().ignoreConnect.load()) {
        qInfo("sim camera %s: ignoring a connect", camera_.deviceId().c_str());
        ignoringGreeting_.store(true);
        // No reply and no phase change: the reader then skips its silence check, so the client
        // waits until it stops on its own.
        return true;
    } else if (camera_.faults().refuseConnect.load() || camera_.connectFails().nextFails()) {
        result = ULO_IOTC_ERR_CONNECT_REFUSED;
    }
    send(iotc::wire::kHelloReply, 0,
         PayloadWriter().i32(result).u32(kFirmwareVersion).u8(ULO_IOTC_MODE_LAN).u8(kNatType).take());
    // A negative result still gets its reply first, then the session ends.
    if (result < 0) return false;
    std::lock_guard<std::mutex> lock(m_);
    phase_ = Phase::kAuth;
    return true;
}

void CameraSession::onAuth(const Message& m) {
    PayloadReader r(m.payload);
    std::string account;
    std::string password;
    // Stays refused when the account or password cannot be read or the channel is out of range, so
    // authenticate() is not called then.
    int code = ULO_AV_ERR_AUTH_REFUSED;
    AuthResult auth;
    if (r.text(account, iotc::wire::kMaxAccount) && r.text(password, iotc::wire::kMaxPassword) &&
        m.channel < iotc::wire::kMaxChannels) {
        auth = camera_.authenticate(account, password);
        code = auth.code;
    }
    // Clears the password bytes in memory whether or not authentication succeeded.
    sodium_memzero(&password[0], password.size());
    if (code == 0) {
        std::lock_guard<std::mutex> lock(m_);
        phase_ = Phase::kAv;
        // The channel of the accepted auth becomes the AV channel. Later io-control, AV stop and
        // every media frame are tied to it.
        avChannel_ = m.channel;
        haveKey_ = auth.haveKey;
        key_ = auth.key;
        streaming_ = false;
    }
    qInfo("sim camera %s: AV start %s", camera_.deviceId().c_str(), code == 0 ? "accepted" : "refused");
    // The reply goes on the request's channel, also when refused.
    send(iotc::wire::kAuthReply, m.channel, PayloadWriter().i32(code).u32(0).u8(1).take());
}

void CameraSession::restartLocked() {
    // restart_ makes the next video frame start over, while the new generation makes the streamer
    // reset both frame clocks to now.
    restart_ = true;
    ++streamGeneration_;
    cv_.notify_all();
}

bool CameraSession::onIoCtrl(unsigned type, const std::vector<std::uint8_t>& data) {
    const QJsonObject json = jsonObject(data);
    switch (type) {
        case kStart: {
            std::lock_guard<std::mutex> lock(m_);
            if (!json.isEmpty()) {
                // An empty start keeps the earlier quality and audio setting. A missing
                // videoquality counts as 2, which is not SD, so it streams HD.
                hd_ = json.value(QStringLiteral("videoquality")).toInt(2) != kQualitySd;
                // Audio is only switched on when the camera's spec has sound, whatever the client
                // asks.
                audioOn_ = json.value(QStringLiteral("enableaudio")).toBool(false) && camera_.cameraSpec().sound;
            }
            // Either form starts live video; the empty one also ends a playback.
            playback_ = Playback{};
            streaming_ = true;
            restartLocked();
            // Marks this restart as a new live viewer, so nextVideoLocked joins the clip where the
            // wall clock has it.
            joinRunning_ = true;
            return true;
        }
        case kQuality: {
            std::lock_guard<std::mutex> lock(m_);
            hd_ = json.value(QStringLiteral("videoquality")).toInt(2) != kQualitySd;
            // Restarts without joinRunning_, so a quality change on a standard clip set starts the
            // new clip at frame 0.
            restartLocked();
            return true;
        }
        case kAudioOn:
        case kAudioOff: {
            std::lock_guard<std::mutex> lock(m_);
            audioOn_ = type == kAudioOn && camera_.cameraSpec().sound;
            // Wakes the streamer so it recomputes its next due time with or without audio.
            cv_.notify_all();
            return true;
        }
        case kPlayback: {
            const auto start = static_cast<std::uint32_t>(json.value(QStringLiteral("starttime")).toDouble());
            const auto offset = static_cast<std::uint32_t>(json.value(QStringLiteral("offset")).toDouble());
            std::lock_guard<std::mutex> lock(m_);
            playback_ = Playback{};
            playback_.active = true;
            playback_.end = static_cast<std::uint32_t>(json.value(QStringLiteral("endtime")).toDouble());
            playback_.autoLive = json.value(QStringLiteral("autoswitchtolive")).toBool(false);
            // Missing fields count as 0. For example, starttime 1000 with offset 30 looks for a
            // recording holding second 1030.
            const std::uint32_t at = start + offset;
            std::size_t index = 0;
            if (camera_.card().locate(at, index)) {
                const SimRecording& rec = camera_.card().records()[index];
                playback_.record = index;
                // A time before the found recording begins is moved up to its start: at 1030 with
                // a recording starting at 1040 gives position 1040.
                playback_.position = std::max<double>(at, rec.start);
                if (playback_.end != 0 && playback_.position >= playback_.end) finishPlaybackLocked();
            } else {
                // No recording at that time: playback ends at once, either switching to live or
                // sending no frames.
                finishPlaybackLocked();
            }
            streaming_ = true;
            restartLocked();
            return true;
        }
        case kRdtStart:
        case kRdtStop: {
            const int channel = json.value(QStringLiteral("channel")).toInt(-1);
            // A missing or out-of-range channel is ignored without any reply.
            if (channel < 0 || channel >= iotc::wire::kMaxChannels) return true;
            const auto ch = static_cast<std::uint8_t>(channel);
            bool reply = false;
            bool close = false;
            {
                std::lock_guard<std::mutex> lock(m_);
                if (type == kRdtStart) {
                    RdtEndpoint& ep = rdt_[ch];
                    // Replies only when the device side opens for the first time and the client
                    // has already opened. If the client opens later, onRdtOpen sends the reply, so
                    // either order yields exactly one reply.
                    reply = !ep.deviceOpen && ep.clientOpen && !camera_.faults().ignoreRdt.load();
                    ep.deviceOpen = true;
                } else {
                    auto it = rdt_.find(ch);
                    if (it != rdt_.end()) {
                        // The client hears a close only if its side was open; the whole endpoint
                        // is forgotten either way.
                        close = it->second.clientOpen;
                        rdt_.erase(it);
                    }
                }
            }
            if (reply) send(iotc::wire::kRdtOpenReply, ch, PayloadWriter().i32(0).take());
            if (close) send(iotc::wire::kRdtClose, ch);
            return true;
        }
        case kMotorJson:
            if (camera_.cameraSpec().motor == SimMotorFamily::Json)
                replyMotor(json.value(QStringLiteral("operation")).toInt(0));
            return true;
        case kMotorBinary:
            // The binary family needs at least 16 bytes but reads only the first one as the
            // direction code.
            if (camera_.cameraSpec().motor == SimMotorFamily::Binary && data.size() >= 16)
                replyMotor(CameraMotor::directionOfCode(data[0]));
            return true;
        // Sends a close, then returns false so the reader loop exits.
        case kDisconnect: end(true); return false;
        default: return true;
    }
}

void CameraSession::replyMotor(int direction) {
    const CameraMotor::Reply r = camera_.motor().turn(direction);
    QJsonObject o;
    o.insert(QStringLiteral("angle"), r.angle);
    o.insert(QStringLiteral("ret"), r.ret);
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    PayloadWriter w;
    // The reply is itself an io-control message: the kMotorReply type followed by compact JSON
    // with the angle and result.
    w.u32(kMotorReply).bytes(text.constData(), static_cast<std::size_t>(text.size()));
    std::uint8_t channel;
    {
        std::lock_guard<std::mutex> lock(m_);
        // Sent on the current AV channel, which onIoCtrl has already checked matches the request.
        channel = avChannel_;
    }
    send(iotc::wire::kIoCtrl, channel, w.data());
}

void CameraSession::onRdtOpen(std::uint8_t channel) {
    bool reply = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        // Channels outside the wire limit are ignored without creating an endpoint.
        if (channel >= iotc::wire::kMaxChannels) return;
        RdtEndpoint& ep = rdt_[channel];
        ep.clientOpen = true;
        // A new client open discards any partial request bytes left from before.
        ep.pending.clear();
        reply = ep.deviceOpen && !camera_.faults().ignoreRdt.load();
    }
    if (reply) send(iotc::wire::kRdtOpenReply, channel, PayloadWriter().i32(0).take());
}

void CameraSession::onRdtData(std::uint8_t channel, const std::vector<std::uint8_t>& data) {
    int requests = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        auto it = rdt_.find(channel);
        // Data is taken only while both sides of the channel are open; anything else is dropped.
        if (it == rdt_.end() || !it->second.deviceOpen || !it->second.clientOpen) return;
        std::vector<std::uint8_t>& p = it->second.pending;
        if (p.size() + data.size() > kMaxRdtPending) {
            p.clear();  // not a request stream we understand
            return;
        }
        p.insert(p.end(), data.begin(), data.end());
        std::size_t used = 0;
        // Counts whole 4-byte words and keeps the remainder. With 2 bytes pending and 7 arriving,
        // two words are read and 1 byte waits for more.
        for (; p.size() - used >= 4; used += 4) {
            if (iotc::wire::readU32(p.data() + used) == kRecordingsRequest) ++requests;
        }
        p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(used));
    }
    // Each request gets a full list, sent after the lock is released because sending may sleep.
    for (int i = 0; i < requests; ++i) sendRecordings(channel);
}

void CameraSession::sendRecordings(std::uint8_t channel) {
    CameraFaults& f = camera_.faults();
    const std::vector<std::uint8_t> reply =
        camera_.card().listReply(f.announcedListLength.load(), f.extraRecords.load());
    auto piece = [&](std::size_t from, std::size_t to) {
        return send(iotc::wire::kRdtData, channel,
                    std::vector<std::uint8_t>(reply.begin() + static_cast<std::ptrdiff_t>(from),
                                              reply.begin() + static_cast<std::ptrdiff_t>(to)));
    };
    std::size_t at = 0;
    // Trickling stops early once the fault is switched off or the session ends; the rest then goes
    // out by the steps below.
    if (f.trickleRdt.load()) {
        // One byte every 50 ms: the whole list would take minutes.
        for (; at < reply.size() && !ending_.load() && f.trickleRdt.load(); ++at) {
            if (!piece(at, at + 1)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (f.splitRdt.load()) {
        // The header in two writes, then the first records cut at odd places,
        // with pauses so that the reader sees them apart.
        const std::size_t cuts[] = {7, 12, 15, 20, 23, 31, 37};
        // Pieces end at these byte offsets, for example 0 to 7 and then 7 to 12, and stop at the
        // first cut past the end of the list.
        for (std::size_t cut : cuts) {
            if (cut >= reply.size() || ending_.load()) break;
            if (!piece(at, cut)) return;
            at = cut;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Whatever remains goes in pieces of at most kMaxRdtChunk bytes; a failed send abandons the
    // list.
    while (at < reply.size()) {
        const std::size_t to = std::min(reply.size(), at + iotc::wire::kMaxRdtChunk);
        if (!piece(at, to)) return;
        at = to;
    }
}

// ---- streaming --------------------------------------------------------------

void CameraSession::finishPlaybackLocked() {
    // Switching to live sets restart_ directly without a new generation, so pacing carries on and
    // the first live frame restarts the clip.
    if (playback_.autoLive) {
        playback_ = Playback{};
        restart_ = true;
    } else {
        playback_.done = true;
    }
}

void CameraSession::advancePlaybackLocked() {
    const auto& records = camera_.card().records();
    // One frame's worth of recorded time per video frame: at 15 frames per second, about 0.067 s.
    playback_.position += 1.0 / framesPerSecond_;
    const SimRecording& rec = records[playback_.record];
    if (playback_.end != 0 && playback_.position >= playback_.end) {
        finishPlaybackLocked();
    } else if (playback_.position >= static_cast<double>(rec.start) + rec.length) {
        // Past the end of the current recording, the stream moves to the next one. It finishes
        // instead when there is no next recording or when the next starts at or after the
        // requested end.
        if (playback_.record + 1 >= records.size() ||
            (playback_.end != 0 && records[playback_.record + 1].start >= playback_.end)) {
            finishPlaybackLocked();
        } else {
            ++playback_.record;
            playback_.position = records[playback_.record].start;
            restart_ = true;  // each recorded stretch starts with a key frame
        }
    }
}

std::uint32_t CameraSession::captureTimeLocked() {
    // Playback frames carry the whole second of their recorded position; live frames carry the
    // wall clock in seconds.
    if (playback_.active) return static_cast<std::uint32_t>(std::floor(playback_.position));
    return static_cast<std::uint32_t>(std::time(nullptr));
}

std::vector<std::uint8_t> CameraSession::nextVideoLocked(std::uint8_t& type) {
    type = iotc::wire::kVideo;
    // A finished playback without autoLive yields no frame, though the streamer keeps its schedule
    // running.
    if (playback_.active && playback_.done) return {};
    const std::shared_ptr<const Clip> clip = camera_.clip(hd_);
    // With no loaded clip, nothing is sent and restart_ stays set for a later frame.
    if (!clip || clip->frames.empty()) return {};
    if (restart_) {
        frameIndex_ = 0;
        burst_ = 0;
        // A current camera's encoder runs whether anyone watches or not: a new
        // live viewer joins its stream where the clock has it, from the last
        // key frame when the camera keeps the current group of pictures. The
        // small test clips start on a key frame.
        if (joinRunning_ && !playback_.active && camera_.cameraSpec().clipSet != SimClipSet::Standard) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            // The wall clock in milliseconds becomes a frame count: at 25 frames per second, 2000
            // ms gives frame 50, reduced modulo the clip length. With gopCache, joining at frame 7
            // with the last key frame at 5 starts at 5 with burst 2.
            const LiveJoin join =
                liveJoin(*clip, std::size_t(ms * clip->framesPerSecond / 1000), camera_.cameraSpec().gopCache);
            frameIndex_ = join.first;
            burst_ = join.burst;
        }
        joinRunning_ = false;
        restart_ = false;
    }
    // Kept for the streamer's pacing and for playback's position step.
    framesPerSecond_ = clip->framesPerSecond;
    const ClipFrame& frame = clip->frames[frameIndex_ % clip->frames.size()];
    frameIndex_ = (frameIndex_ + 1) % clip->frames.size();
    const SimCameraSpec& cameraSpec = camera_.cameraSpec();
    // Taken before the playback advances, so each frame carries the time it shows.
    const std::uint32_t time = captureTimeLocked();
    if (playback_.active) advancePlaybackLocked();
    const auto header = frameHeader(cameraSpec.videoCodec == SimVideoCodec::H264 ? kCodecH264 : kCodecH265, frame.key,
                                    clip->width, clip->height, time);

    // The damage request is consumed by this frame; its value is the damage kind plus one, and 0
    // means none.
    const int damage = camera_.faults().damageNext.exchange(0);
    Bytes body;
    if (damage == 1 + static_cast<int>(SimFrameDamage::BadNalTable)) {
        // A NAL count that the frame cannot hold (or a frame too short for its layout).
        body.resize(haveKey_ && !cameraSpec.fullEncryption ? 109 : 20);
        randombytes_buf(body.data(), body.size());
        if (body.size() > 8) body[8] = 255;
    } else {
        Bytes plain = frame.data;
        // Garbage keeps the frame's size and NAL layout but randomises its content before any
        // encryption.
        if (damage == 1 + static_cast<int>(SimFrameDamage::Garbage)) randombytes_buf(plain.data(), plain.size());
        if (!haveKey_) {
            body = std::move(plain);
        } else if (cameraSpec.fullEncryption) {
            body = encipherWhole(plain, key_);
        } else {
            // Partial encryption uses the frame's NAL layout from the clip.
            body = encipherPartial(plain, frame.nals, key_);
        }
    }
    return mediaPayload(videoCount_++, header, body);
}

std::vector<std::uint8_t> CameraSession::nextAudioLocked(std::uint8_t& type) {
    const SimCameraSpec& cameraSpec = camera_.cameraSpec();
    // Some camera specs send audio with the video message type.
    type = cameraSpec.audioOnVideoChannel ? iotc::wire::kVideo : iotc::wire::kAudio;
    if (playback_.active && playback_.done) return {};
    const Bytes plain = tone_.nextFrame(cameraSpec.audioCodec);
    const auto header = frameHeader(cameraSpec.audioCodec == SimAudioCodec::Pcm ? kCodecPcm : kCodecAlaw, false, 0, 0,
                                    captureTimeLocked());
    // Audio, when a key is known, is always encrypted as a whole.
    return mediaPayload(audioCount_++, header, haveKey_ ? encipherWhole(plain, key_) : plain);
}

void CameraSession::streamerLoop() {
    std::unique_lock<std::mutex> lock(m_);
    // Differs from the current generation, so the first streaming pass sets both clocks to now.
    std::uint64_t generation = streamGeneration_ + 1;  // forces a fresh schedule
    Clock::time_point nextVideo;
    Clock::time_point nextAudio;
    while (!ending_.load()) {
        if (!streaming_ || phase_ != Phase::kAv) {
            // Sleeps until streaming starts in the AV phase or the session ends; every state
            // change notifies cv_.
            cv_.wait(lock, [this] { return ending_.load() || (streaming_ && phase_ == Phase::kAv); });
            continue;
        }
        Clock::time_point now = Clock::now();
        if (generation != streamGeneration_) {
            generation = streamGeneration_;
            nextVideo = now;
            nextAudio = now;
        }
        Clock::time_point due = audioOn_ ? std::min(nextVideo, nextAudio) : nextVideo;
        if (now < due) {
            // Also woken early by cv_ when settings change, after which the due time is
            // recomputed.
            cv_.wait_until(lock, due);
            continue;
        }
        // With stopFrames on, frames are still produced and the clocks advance, but nothing is
        // sent.
        const bool quiet = camera_.faults().stopFrames.load();
        std::vector<std::vector<std::uint8_t>> out;
        std::vector<std::uint8_t> types;
        std::vector<bool> isVideo;
        if (now >= nextVideo) {
            std::uint8_t type = 0;
            auto payload = nextVideoLocked(type);
            if (!payload.empty() && !quiet) {
                out.push_back(std::move(payload));
                types.push_back(type);
                isVideo.push_back(true);
            }
            if (burst_ > 0) {
                // The next frame is due at the same time, so the frames from the key frame to the
                // live one go out together.
                --burst_;  // the cached frames up to the live one go at once
            } else {
                // 15 frames per second gives steps of 66666 microseconds.
                nextVideo += std::chrono::microseconds(1000000 / framesPerSecond_);
                if (now - nextVideo > std::chrono::seconds(1)) nextVideo = now;  // fell behind: do not burst
            }
        }
        if (audioOn_ && now >= nextAudio) {
            std::uint8_t type = 0;
            auto payload = nextAudioLocked(type);
            if (!payload.empty() && !quiet) {
                out.push_back(std::move(payload));
                types.push_back(type);
                isVideo.push_back(false);
            }
            // Audio frames follow 20 ms apart, 50 per second, independent of the video rate.
            nextAudio += kAudioPeriod;
            if (now - nextAudio > std::chrono::seconds(1)) nextAudio = now;
        }
        // Keeps the audio clock aligned with video while audio is off, so switching audio on does
        // not first catch up on missed audio frames.
        if (!audioOn_) nextAudio = nextVideo;
        const std::uint8_t channel = avChannel_;
        // Sending happens without the lock, so the reader can handle commands while a slow send
        // blocks.
        lock.unlock();
        for (std::size_t i = 0; i < out.size(); ++i) {
            // A failed send ends the session without a close message; the remaining frames of this
            // round are dropped.
            if (!send(types[i], channel, out[i])) {
                end(false);
                break;
            }
            // Only video frames that were actually handed to the connection are counted, with
            // their full message size.
            if (isVideo[i]) camera_.countVideoFrameSent(out[i].size());
        }
        lock.lock();
    }
}

}  // namespace simcam
