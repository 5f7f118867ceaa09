/*
 * Runs one client connection to a simulated camera on two threads. The reader thread checks the
 * greeting, then handles commands and recording-list requests. A streamer thread, started only
 * after a successful greeting, sends keep-alives, tone frames and clip frames. Both threads share
 * what the client asked for under stateMutex_, and every write passes through send(), which holds
 * sendMutex_ so messages never interleave. Fault flags are read on each pass, so changing one
 * affects a running session.
 */
#include "nesk_camera_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstring>
#include <ctime>

#include "nesk_fleet.h"
#include "platform/nesk/nesk_api.h"
#include "platform/nesk/nesk_wire.h"
#include "sim_keys.h"

namespace simnesk {

namespace wire = nesk::wire;

namespace {
// How long a new connection may take to send its greeting.
constexpr int kGreetingTimeoutMs = 10000;
// Streamer tick. Video frames and keep-alives go out on the first tick at or after their due time.
constexpr int kTickMs = 20;

QJsonObject parseObject(const std::uint8_t* data, std::size_t size) {
    // A payload that is not a JSON object yields an empty object, so its fields read as empty
    // strings or zero.
    return QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), int(size))).object();
}
}  // namespace

NeskCameraSession::NeskCameraSession(int fd, NeskCameraContext context) : ctx_(std::move(context)), fd_(fd) {}

NeskCameraSession::~NeskCameraSession() {
    close();
    // The reader is joined first because it is the thread that may assign streamer_. Only after it
    // ends can streamer_ be read safely.
    if (reader_.joinable()) reader_.join();
    if (streamer_.joinable()) streamer_.join();
    ::close(fd_);
}

void NeskCameraSession::start() {
    reader_ = std::thread([this] { run(); });
}

void NeskCameraSession::close() {
    // shutdown wakes threads blocked on the socket while the descriptor stays open until the
    // destructor, so neither thread touches a closed descriptor.
    stop_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
}

bool NeskCameraSession::send(std::uint32_t type, const std::uint8_t* data, std::size_t size) {
    // The silent fault reports success, so the sending loops carry on as if the bytes had gone
    // out.
    if (ctx_.faults->silent.load()) return true;
    std::lock_guard<std::mutex> lock(sendMutex_);
    return wire::sendMessage(fd_, type, data, size);
}

void NeskCameraSession::run() {
    if (greet()) {
        streamer_ = std::thread([this] { stream(); });
        wire::Message m;
        while (!stop_.load()) {
            // A negative result ends the loop, and 0 means nothing arrived within 200 ms, so stop_
            // is rechecked at least that often.
            const int r = wire::receiveMessage(fd_, m, 200, &stop_);
            if (r < 0) break;
            if (r == 0) continue;
            // A command starts with a 4-byte command number, followed by its JSON arguments;
            // shorter payloads are ignored.
            if (m.type == wire::kCommand && m.payload.size() >= 4) {
                handleCommand(wire::getU32(m.payload.data()), m.payload.data() + 4, m.payload.size() - 4);
            } else if (m.type == wire::kRdtWrite && m.payload.size() == 4 &&
                       wire::getU32(m.payload.data()) == wire::kRdtListRecordings) {
                // Each recording becomes its start as a wire u32, then single bytes for its length
                // and both markers, then a zero byte.
                wire::Bytes list;
                for (const SimRecording& r : ctx_.card->records()) {
                    wire::putU32(list, r.start);
                    list.push_back(r.length);
                    list.push_back(r.firstMarker);
                    list.push_back(r.secondMarker);
                    list.push_back(0);
                }
                send(wire::kRdtData, list.data(), list.size());
            }
        }
    }
    // Reached after a failed greeting, a read error or close(). Setting stop_ also ends the
    // streamer loop, and finished_ is set last.
    stop_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
    finished_.store(true);
}

bool NeskCameraSession::greet() {
    wire::Message m;
    // A first message that is not a hello, or no message within 10 s, ends the session without a
    // reply.
    if (wire::receiveMessage(fd_, m, kGreetingTimeoutMs, &stop_) != 1 || m.type != wire::kHello) return false;
    if (ctx_.faults->ignoreConnect.load()) {
        // Hold the connection without a word until the client gives up.
        while (!stop_.load() && wire::receiveMessage(fd_, m, 200, &stop_) >= 0) {
        }
        return false;
    }
    const QJsonObject hello = parseObject(m.payload.data(), m.payload.size());
    const QString did = hello.value(QLatin1String("did")).toString();
    const QString nonce = hello.value(QLatin1String("nonce")).toString();
    const QString ticket = hello.value(QLatin1String("ticket")).toString();
    std::int32_t answer = 0;
    // connectError takes precedence over refuseConnect. The fail schedule is consulted only when
    // neither is set, so its count advances only then.
    if (ctx_.faults->connectError.load())
        answer = NESK_ERR_UNREACHABLE;
    else if (ctx_.faults->refuseConnect.load() || (ctx_.connectFails && ctx_.connectFails->nextFails()))
        answer = NESK_ERR_REFUSED;
    else if (did != ctx_.cameraSpec.deviceId ||
             !ctx_.keys->verifySignForAppData(NeskFleet::ticketText(did, nonce), ticket))
        answer = NESK_ERR_REFUSED;
    // Counted as a session before the client can hear that it is one.
    if (answer == 0) accepted_.store(true);
    wire::Bytes reply;
    wire::putU32(reply, static_cast<std::uint32_t>(answer));
    send(wire::kHelloReply, reply.data(), reply.size());
    return answer == 0;
}

void NeskCameraSession::handleCommand(std::uint32_t command, const std::uint8_t* payload, std::size_t size) {
    const QJsonObject args = parseObject(payload, size);
    std::int32_t result = 0;
    QJsonObject answer;
    {
        // The state lock covers only the switch, so the reply is sent without holding it.
        std::lock_guard<std::mutex> lock(stateMutex_);
        switch (command) {
            // Turns video on, playback off, and has the streamer rejoin the clip at the wall-clock
            // position.
            case 258:
                video_ = true;
                playback_ = false;
                joinLive_ = true;
                break;
            case 259: video_ = false; break;
            // For a camera spec without sound audio stays off, yet the result is still 0.
            case 260: audio_ = ctx_.cameraSpec.sound; break;
            case 261: audio_ = false; break;
            // Any quality other than 1, including a missing field read as 0, selects hd.
            case 265: hd_ = args.value(QLatin1String("videoquality")).toInt() != 1; break;
            case 269: {
                // JSON numbers arrive as doubles and are truncated to u32.
                const std::uint32_t start = std::uint32_t(args.value(QLatin1String("starttime")).toDouble());
                const std::uint32_t offset = std::uint32_t(args.value(QLatin1String("offset")).toDouble());
                const std::uint32_t end = std::uint32_t(args.value(QLatin1String("endtime")).toDouble());
                std::size_t index = 0;
                // A time with no recording gives result -1 and leaves all state as it was.
                if (!ctx_.card->locate(start + offset, index)) {
                    result = -1;
                    break;
                }
                const SimRecording& r = ctx_.card->records().at(index);
                video_ = true;
                playback_ = true;
                // A requested time before the found recording's start is raised to that start.
                playbackTime_ = double(start + offset < r.start ? r.start : start + offset);
                // An endtime of 0 plays to the end of the found recording.
                playbackEnd_ = end != 0 ? end : r.start + r.length;
                autoSwitch_ = args.value(QLatin1String("autoswitchtolive")).toBool();
                break;
            }
            case 274: {
                const simcam::CameraMotor::Reply turned =
                    ctx_.motor->turn(args.value(QLatin1String("operation")).toInt());
                result = turned.ret;
                answer = QJsonObject{{QStringLiteral("angle"), turned.angle}, {QStringLiteral("ret"), turned.ret}};
                break;
            }
            // Unknown command numbers get -1.
            default: result = -1;
        }
    }
    wire::Bytes reply;
    wire::putU32(reply, command);
    wire::putU32(reply, static_cast<std::uint32_t>(result));
    if (!answer.isEmpty()) {
        const QByteArray json = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        reply.insert(reply.end(), json.begin(), json.end());
    }
    send(wire::kCommandReply, reply.data(), reply.size());
}

void NeskCameraSession::sendFrame(std::uint32_t codec, std::uint32_t flags, std::uint32_t word16, std::uint32_t time,
                                  const std::uint8_t* data, std::size_t size) {
    NeskFrameHeader h{};
    h.length = static_cast<std::uint32_t>(size);
    h.codec = codec;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // One counter numbers audio and video frames together.
        h.sequence = sequence_++;
    }
    h.flags = flags;
    h.word16 = word16;
    h.captureTime = time;
    wire::Bytes m(sizeof h);
    std::memcpy(m.data(), &h, sizeof h);
    m.insert(m.end(), data, data + size);
    send(wire::kFrame, m.data(), m.size());
}

void NeskCameraSession::stream() {
    using Clock = std::chrono::steady_clock;
    const bool h265 = ctx_.cameraSpec.videoCodec == SimVideoCodec::H265;
    const std::uint32_t videoCodec = h265 ? 5 : 4;
    const bool pcm = ctx_.cameraSpec.audioCodec == SimAudioCodec::Pcm;
    simcam::AudioTone tone;
    int frameIndex = 0;
    bool wasHd = true;
    auto nextVideo = Clock::now();
    auto nextKeepAlive = Clock::now();
    // Runs at 15 fps until the first clip supplies its own rate, e.g. 66666 µs per frame.
    auto framePeriod = std::chrono::microseconds(1000000 / 15);
    int framesPerSecond = 15;
    while (!stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        const auto now = Clock::now();
        // Keep-alives go out once a second even while frames are stopped.
        if (now >= nextKeepAlive) {
            send(wire::kKeepAlive, nullptr, 0);
            nextKeepAlive = now + std::chrono::seconds(1);
        }
        // With stopFrames set, the requested state, including a pending join, is left untouched
        // for later.
        if (ctx_.faults->stopFrames.load()) continue;
        bool video = false, audio = false, hd = true, playback = false, join = false;
        std::uint32_t time = static_cast<std::uint32_t>(std::time(nullptr));
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            video = video_;
            audio = audio_;
            hd = hd_;
            playback = playback_;
            // A join is consumed only while video is on, so it waits for the first frame it can
            // apply to.
            join = joinLive_ && video;
            if (join) joinLive_ = false;
            // During playback, frames carry the playback position as their time; otherwise they
            // carry the current wall time.
            if (playback) time = static_cast<std::uint32_t>(playbackTime_);
        }
        // Audio goes out once per tick, whatever the video rate.
        if (audio) {
            const std::vector<std::uint8_t> a = tone.nextFrame(pcm ? SimAudioCodec::Pcm : SimAudioCodec::G711ALaw);
            sendFrame(pcm ? 1029 : 1027, 0, simcam::AudioTone::kSampleRate, time, a.data(), a.size());
        }
        if (!video || now < nextVideo) continue;
        const auto clip = ctx_.clips->clip(ctx_.cameraSpec.videoCodec, ctx_.cameraSpec.clipSet, hd);
        // Without a clip nextVideo is not advanced, so every tick tries again.
        if (!clip || clip->frames.empty()) continue;
        framesPerSecond = clip->framesPerSecond;
        framePeriod = std::chrono::microseconds(1000000 / framesPerSecond);
        nextVideo += framePeriod;
        // After a stall longer than one period the schedule restarts from now rather than sending
        // a burst to catch up.
        if (nextVideo < now) nextVideo = now + framePeriod;
        if (hd != wasHd) {
            frameIndex = 0;  // a new size starts at its key frame
            wasHd = hd;
        }
        // The home clips run on whether anyone watches: a new viewer
        // joins where the wall clock has them and waits for the next key frame.
        if (join && ctx_.cameraSpec.clipSet == SimClipSet::Home) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            // The wall-clock position in frames since 1970 is handed to liveJoin, and the first
            // element of its result becomes the next index.
            frameIndex = int(simcam::liveJoin(*clip, std::size_t(ms * framesPerSecond / 1000), false).first);
        }
        // The index keeps growing and wraps with the modulo, so the clip loops.
        const simcam::ClipFrame& f = clip->frames[std::size_t(frameIndex) % clip->frames.size()];
        // word16 is the frame's place within its second, e.g. index 37 at 15 fps gives 7.
        sendFrame(videoCodec, f.key ? 1 : 0, std::uint32_t(frameIndex % framesPerSecond), time, f.data.data(),
                  f.data.size());
        ++frameIndex;
        if (playback) {
            std::lock_guard<std::mutex> lock(stateMutex_);
            playbackTime_ += 1.0 / framesPerSecond;
            // Each frame advances playback by one frame period. playback_ is checked again because
            // a command may have changed it since the snapshot; at the end, video carries on only
            // if autoswitchtolive was asked.
            if (playback_ && playbackTime_ >= double(playbackEnd_)) {
                playback_ = false;
                if (!autoSwitch_) video_ = false;
            }
        }
    }
}

}  // namespace simnesk
