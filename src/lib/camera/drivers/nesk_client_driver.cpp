/*
 * Drives a camera session through the dynamically loaded NESK library, whose static callbacks run
 * on library threads and carry a session number. sessionMap ties each number to its driver, and
 * the Ref guard counts callbacks in use. endSession therefore removes the entry, waits until no
 * callback still uses the driver, and only then detaches the buffer and closes the session.
 * connCamera blocks on connectWait_ until onConnected, handleError, abort() or a timeout ends the
 * wait. lock_ guards the state and lastError, mediaMutex_ guards the video buffer and sink, and
 * audioMutex_ guards the sound sink; RPC requests from the library are answered through the cloud
 * and handed back on the global thread pool.
 */
#include "camera/drivers/nesk_client_driver.h"

#include "camera/cloud/vyot_api.h"
#include "camera/drivers/driver_owner.h"
#include "camera/drivers/invoke_rpc_process_runnable.h"
#include "camera/media/audio_frame.h"
#include "camera/media/frame_stats.h"
#include "camera/media/sound_sink.h"
#include "camera/media/video_buffer.h"
#include "nesk_loader.h"
#include "utils/deployment.h"
#include "utils/thread_priority.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

namespace {

// Sessions of the library and the driver of each; callbacks find their
// driver here. The mutex also guards each driver's count of callbacks in use.
std::mutex& mapMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& mapIdle() {
    static std::condition_variable cv;
    return cv;
}
std::map<quint32, NESKClientDriver*>& sessionMap() {
    static std::map<quint32, NESKClientDriver*> m;
    return m;
}

std::mutex initMutex;
bool libraryInitialised = false;

// Loads the library and hands it the callbacks, once per process.
bool ensureLibrary(QString* error) {
    // The library loads outside initMutex; the callbacks are registered once per process, and
    // later calls only repeat the load check.
    NeskLoader& lib = NeskLoader::instance();
    if (!lib.load(error)) return false;
    std::lock_guard<std::mutex> lock(initMutex);
    if (!libraryInitialised) {
        // Caps the global pool, which also runs the RPC hand-backs, at ten threads.
        QThreadPool::globalInstance()->setMaxThreadCount(10);
        lib.init(&NESKClientDriver::onRpcRequest, &NESKClientDriver::onConnected, &NESKClientDriver::onDisconnected,
                 &NESKClientDriver::onMediaFrame, &NESKClientDriver::onNothing, &NESKClientDriver::onError,
                 &NESKClientDriver::onCommand, &NESKClientDriver::onStatistic, &NESKClientDriver::onRdtData);
        libraryInitialised = true;
    }
    return true;
}

// Returns a malloc'd, zero-terminated Latin-1 copy whose length leaves out the terminator; e.g.
// "pc" takes 3 bytes and has length 2. On allocation failure it returns null with length 0.
char* latin1Copy(const QString& text, uint32_t* length) {
    const QByteArray bytes = text.toLatin1();
    char* copy = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (!copy) {
        *length = 0;
        return nullptr;
    }
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()) + 1);
    *length = uint32_t(bytes.size());
    return copy;
}

QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

// Keeps a driver usable for the length of one callback: found under the map
// mutex, counted in its inFlight_, released at the end of the scope.
class NESKClientDriver::Ref {
public:
    // A session that is not in the map, or that endSession has already removed, yields an empty
    // Ref, and the callback returns at once.
    explicit Ref(quint32 s) {
        std::lock_guard<std::mutex> lock(mapMutex());
        const auto it = sessionMap().find(s);
        if (it == sessionMap().end()) return;
        d_ = it->second;
        ++d_->inFlight_;
    }
    ~Ref() {
        if (!d_) return;
        std::lock_guard<std::mutex> lock(mapMutex());
        // The last release wakes endSession, which waits for this count to reach zero.
        if (--d_->inFlight_ == 0) mapIdle().notify_all();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    NESKClientDriver* operator->() const { return d_; }
    explicit operator bool() const { return d_ != nullptr; }
    NESKClientDriver* get() const { return d_; }

private:
    NESKClientDriver* d_ = nullptr;
};

NESKClientDriver::NESKClientDriver(DriverOwner* owner) : client(owner) {
    QString error;
    ensureLibrary(&error);  // a missing library shows at connCamera
    // The device description given to each connect holds the did, model and client kind as C
    // strings that this driver frees in its destructor.
    deviceInfo = new NeskDeviceInfo{};
    deviceInfo->did = latin1Copy(client->did(), &deviceInfo->didLength);
    deviceInfo->model = latin1Copy(client->model(), &deviceInfo->modelLength);
    deviceInfo->clientKind = latin1Copy(QStringLiteral("pc"), &deviceInfo->clientKindLength);
}

NESKClientDriver::~NESKClientDriver() {
    // The stop command goes out while the session still exists; the sound sink is retired before
    // the copies handed to the library are freed.
    if (session.load() != 0) sendCommand(kStopVideo);
    endSession();
    retireAudio();
    std::free(deviceInfo->did);
    std::free(deviceInfo->model);
    std::free(deviceInfo->clientKind);
    delete deviceInfo;
}

ConnectStatus NESKClientDriver::currentState() {
    std::lock_guard<std::mutex> lock(lock_);
    return state;
}

void NESKClientDriver::setState(ConnectStatus s) {
    std::lock_guard<std::mutex> lock(lock_);
    state = s;
}

bool NESKClientDriver::isConnected() {
    return currentState() == ConnectStatus::Connected;
}

int NESKClientDriver::connCamera() {
    QString error;
    if (!ensureLibrary(&error)) {
        qCritical("camera %s: cannot connect, %s", qUtf8Printable(client->did()), qUtf8Printable(error));
        return kErrNoLibrary;
    }
    NeskLoader& lib = NeskLoader::instance();
    lib.setDirectory(Deployment::instance().p2pDirectory.toLatin1().constData());
    const NeskTimeouts bounds{NeskTimings::socketConnectMs().load(), NeskTimings::silenceTimeoutMs().load()};
    lib.setTimeouts(&bounds);
    {
        std::lock_guard<std::mutex> lock(lock_);
        state = ConnectStatus::Connecting;
        lastError = 0;
    }
    {
        // The entry goes in before a callback of the new session can look for it.
        std::lock_guard<std::mutex> lock(mapMutex());
        // Connecting under the map mutex holds the new session's callbacks, whose Ref takes the
        // same mutex, until the entry is in place.
        const quint32 s = lib.connect(deviceInfo, 0);
        session.store(s);
        sessionMap()[s] = this;
    }
    ConnectStatus result = ConnectStatus::Connecting;
    int32_t libraryError = 0;
    bool aborted = false;
    {
        std::unique_lock<std::mutex> lock(lock_);
        // Wakes on a state change from a callback or on abort(); the predicate covers spurious
        // wake-ups.
        connectWait_.wait_for(lock, std::chrono::milliseconds(NeskTimings::connectTimeoutMs().load()),
                              [this] { return state != ConnectStatus::Connecting || aborted_; });
        result = state;
        libraryError = lastError;
        aborted = aborted_;
        // A wait that ends while still Connecting marks the state Disconnected under the same
        // lock, so the outcome is fixed before the session is torn down.
        if (state == ConnectStatus::Connecting) state = ConnectStatus::Disconnected;
    }
    if (result == ConnectStatus::Connecting) {
        qWarning("camera %s: NESK connect %s", qUtf8Printable(client->did()), aborted ? "aborted" : "timed out");
        endSession();
        setState(ConnectStatus::Disconnected);
        return aborted ? kErrAborted : kErrConnectTimeout;
    }
    return connectResult(result, libraryError);
}

// E.g. Disconnected with kLibraryOffline gives kErrOffline; Disconnected with any other error, or
// Connected, gives 0.
int NESKClientDriver::connectResult(ConnectStatus end, int32_t error) {
    // Only a camera out of reach fails the connect itself; after any other
    // error the play that follows fails.
    return end == ConnectStatus::Disconnected && error == kLibraryOffline ? kErrOffline : 0;
}

void NESKClientDriver::disconnCamera() {
    endSession();
    setState(ConnectStatus::Disconnected);
}

void NESKClientDriver::abort() {
    // Ends a connect that is waiting: the camera client is being destroyed.
    std::lock_guard<std::mutex> lock(lock_);
    aborted_ = true;
    connectWait_.notify_all();
}

void NESKClientDriver::endSession() {
    // Clearing the session first makes sendCommand refuse further commands during teardown; a
    // second call finds 0 and does not disconnect again.
    const quint32 s = session.exchange(0);
    {
        std::lock_guard<std::mutex> lock(mapMutex());
        // Every entry of this driver is erased, so no new Ref can find it.
        for (auto it = sessionMap().begin(); it != sessionMap().end();)
            it = it->second == this ? sessionMap().erase(it) : std::next(it);
    }
    // Pushes blocked on a full queue end now; the pointer is written only on
    // this thread, so reading it here needs no lock.
    if (videoBuffer) videoBuffer->stop();
    {
        std::unique_lock<std::mutex> lock(mapMutex());
        // Waits for the callbacks that already hold a Ref; only after that may the buffer be
        // detached.
        mapIdle().wait(lock, [this] { return inFlight_ == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        videoBuffer = nullptr;
        sink_.attach(nullptr);
    }
    if (s != 0) NeskLoader::instance().disconnect(s);
}

void NESKClientDriver::retireAudio() {
    std::unique_ptr<SoundSink> sound;
    {
        // Frames are posted under the lock: once it is taken from here, no
        // callback uses the sink any more.
        std::lock_guard<std::mutex> lock(audioMutex_);
        sound.swap(sound_);
    }
    if (sound) sound->stop();  // never waits for a stalled output
}

int NESKClientDriver::sendCommand(int command, const QByteArray& payload) {
    const quint32 s = session.load();
    // With no session, before a connect or after endSession, this returns NESK_ERR_BAD_SESSION
    // without calling the library; an empty payload is sent as null with length 0.
    if (s == 0) return NESK_ERR_BAD_SESSION;
    return NeskLoader::instance().sendCommand(s, command, payload.isEmpty() ? nullptr : payload.constData(),
                                              uint32_t(payload.size()));
}

int NESKClientDriver::stopPlay() {
    // Always returns 0; the stop command is sent only while a session exists, and its result is
    // not checked.
    if (session.load() != 0) sendCommand(kStopVideo);
    endSession();
    retireAudio();
    setState(ConnectStatus::Disconnected);
    return 0;
}

int NESKClientDriver::play(VideoBuffer* buffer, VideoQuality /*quality*/, bool open_audio) {
    {
        // The buffer is attached before the start command so the first frames find it; a failed
        // start leaves it attached until the next endSession.
        std::lock_guard<std::mutex> lock(mediaMutex_);
        videoBuffer = buffer;
        sink_.attach(buffer);
    }
    if (sendCommand(kStartVideo) != 0) {
        qInfo("open video failed, %s", qUtf8Printable(client->did()));
        return -1;
    }
    if (open_audio) playAudio();
    // Waits half a second after starting, then writes a four-byte little-endian request on the RDT
    // channel; a failure is only logged, and play still returns 0.
    QThread::msleep(500);
    const quint32 ask = qToLittleEndian<quint32>(6);
    const quint32 s = session.load();
    if (s == 0 || NeskLoader::instance().rdtWrite(s, &ask, sizeof ask) != 0)
        qInfo("get record file failed, %s", qUtf8Printable(client->did()));
    return 0;
}

int NESKClientDriver::setVideoQuality(VideoQuality quality) {
    // A failed send is logged, but 0 is returned either way.
    const int ret = sendCommand(kStreamQuality, compact(QJsonObject{{QStringLiteral("videoquality"), toInt(quality)}}));
    if (ret != 0) qCritical("send NESK_CMD_STREAM_CTRL_REQ failed, %d", ret);
    return 0;
}

// QJsonObject keeps its keys sorted, so e.g. start 1000, offset 5, end 0 gives
// {"autoswitchtolive":true,"endtime":0,"offset":5,"sessionid":1000,"starttime":1000};
// autoswitchtolive is true only when end is 0.
QByteArray NESKClientDriver::playbackPayload(int start, int offset, int end) {
    return compact(QJsonObject{{QStringLiteral("autoswitchtolive"), end == 0},
                               {QStringLiteral("endtime"), end},
                               {QStringLiteral("offset"), offset},
                               {QStringLiteral("sessionid"), start},
                               {QStringLiteral("starttime"), start}});
}

void NESKClientDriver::setPlayTime(int startTime, int offsetTime, int endTime) {
    // Ignored unless connected; startTime 0 returns to live with a fresh start command, and any
    // other value sends a playback request.
    if (!isConnected()) return;
    const QByteArray did = client->did().toUtf8();
    if (startTime == 0) {
        qInfo("camera %s: realtime play", did.constData());
        const int ret = sendCommand(kStartVideo);
        if (ret != 0) qWarning("failed to switch realtime video:%d", ret);
        return;
    }
    qInfo("camera %s: playback from %d to %d", did.constData(), startTime, endTime);
    if (sendCommand(kPlayback, playbackPayload(startTime, offsetTime, endTime)) != 0)
        qWarning("failed to switch playback video:");
}

int NESKClientDriver::playAudio() {
    // Any earlier sink is retired first, and the new one is started before it is published under
    // audioMutex_, so callbacks see it only once it runs.
    retireAudio();
    // The frames come plain; a clip records the sound the user hears.
    auto sound = std::make_unique<SoundSink>(
        client->did(), client->cameraSoundFormat(), QByteArray(), client->clipTap(),
        NeskTimings::audioOutput().load() ? AudioDevice::Output::Platform : AudioDevice::Output::None);
    sound->start();
    {
        std::lock_guard<std::mutex> lock(audioMutex_);
        sound_ = std::move(sound);
    }
    // A failed start command is only logged: the sink stays and 0 is returned.
    const int ret = sendCommand(kStartAudio);
    if (ret != 0) qCritical("libnesk_client_open_audio failed:%d", ret);
    return 0;
}

int NESKClientDriver::stopAudio() {
    // The sink is retired even when the stop command fails.
    const int ret = sendCommand(kStopAudio);
    if (ret != 0) qCritical("libnesk_client_close_audio failed:%d", ret);
    retireAudio();
    return 0;
}

void NESKClientDriver::controlMotor(int direction) {
    sendCommand(kMotor, compact(QJsonObject{{QStringLiteral("operation"), direction}}));
}

// The pointer stays valid only until retireAudio swaps the sink out and destroys it.
SoundSink* NESKClientDriver::soundSink() {
    std::lock_guard<std::mutex> lock(audioMutex_);
    return sound_.get();
}

// Any code not listed passes through unchanged.
int NESKClientDriver::mapCodec(quint32 libraryCodec) {
    switch (libraryCodec) {
        case 1: return 76;
        case 4: return 78;
        case 5: return 80;
        case 1024: return 140;
        case 1026: return 137;
        case 1027: return 138;
        case 1029: return 136;
        case 1030: return 142;
        default: return int(libraryCodec);
    }
}

// ---- library callbacks (library threads) ------------------------------------

void NESKClientDriver::onConnected(uint32_t s, void** userContext) {
    Ref d(s);
    if (!d) return;
    // Hands the library this driver as the session's context.
    if (userContext) *userContext = d.get();
    std::lock_guard<std::mutex> lock(d->lock_);
    d->state = ConnectStatus::Connected;
    d->connectWait_.notify_all();
}

void NESKClientDriver::onDisconnected(uint32_t s, int32_t reason, void*) {
    qCritical("handleNESKDisconnectCallback, %d", reason);
    Ref d(s);
    // Later frames are then dropped, since onMediaFrame handles them only in the Connected state.
    if (d) d->setState(ConnectStatus::Disconnected);
}

void NESKClientDriver::onError(uint32_t s, int32_t code, void*) {
    // The context pointer is not trusted: the driver may be gone.
    Ref d(s);
    if (d) d->handleError(code);
}

void NESKClientDriver::handleError(int32_t code) {
    qCritical("handleNESKErrorCallback, %s, %d", qUtf8Printable(client->did()), code);
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        const ErrorStep step = afterError(state, code);
        // Only an error during a connect records lastError and wakes connCamera, whose
        // connectResult then reads it.
        if (step.endsConnect) {
            lastError = code;
            connectWait_.notify_all();
        }
        state = step.next;
        report = step.failsPlay;
    }
    // Emitted after lock_ is released.
    if (report) emit failed(0);
}

NESKClientDriver::ErrorStep NESKClientDriver::afterError(ConnectStatus now, int32_t code) {
    switch (now) {
        // A connect in progress ends as Disconnected with the error as its outcome; the play is
        // not failed here, because connCamera reports the outcome.
        case ConnectStatus::Connecting: return {ConnectStatus::Disconnected, true, false};
        // Only a camera gone out of reach fails the play (the tile retries);
        // after another error its frames are dropped quietly.
        case ConnectStatus::Connected: return {ConnectStatus::Disconnected, false, code == kLibraryOffline};
        // Other states are left as they are, and nothing is reported.
        default: return {now, false, false};
    }
}

void NESKClientDriver::onNothing(uint32_t, void*) {}

void NESKClientDriver::onCommand(uint32_t, int32_t command, int32_t, const uint8_t*, uint32_t, void*) {
    qInfo("handleNESKCmdCallback, %d", command);
}

void NESKClientDriver::onStatistic(uint32_t s, int32_t, void*) {
    qInfo("handleNESKStatisticCallback, %d", int(s));
}

void NESKClientDriver::onRdtData(uint32_t s, const uint8_t* data, uint32_t length, void*) {
    Ref d(s);
    if (!d) return;
    qInfo("handleNESKRDTDataCallback:%s", qUtf8Printable(d->client->did()));
    QVector<RecordFileHeader> records;
    records.reserve(int(length / 8));
    // Records are read in 8-byte steps and a partial tail is ignored; e.g. length 20 gives records
    // at offsets 0 and 8.
    for (uint32_t i = 0; i + 8 <= length; i += 8) {
        RecordFileHeader r;
        std::memcpy(&r, data + i, sizeof r);
        records.append(r);
    }
    emit d->timeLineReady(records);
}

void NESKClientDriver::onMediaFrame(uint32_t s, const NeskFrameHeader* header, const uint8_t* data, void*) {
    // A missing header, or missing data for a non-empty frame, is dropped before the map is
    // searched.
    if (!header || (!data && header->length)) return;
    Ref d(s);
    if (d && d->currentState() == ConnectStatus::Connected) d->handleFrame(*header, data);
}

void NESKClientDriver::handleFrame(const NeskFrameHeader& h, const uint8_t* data) {
    const int len = int(h.length);
    // Codes of 1024 and up are handled as sound, under audioMutex_, and are dropped while no sink
    // is set.
    if (h.codec >= 1024) {
        std::lock_guard<std::mutex> lock(audioMutex_);
        if (!sound_) return;
        // The library's word 16 of a sound frame is its sample rate.
        sound_->post(AudioFrame(QByteArray(reinterpret_cast<const char*>(data), len), quint16(mapCodec(h.codec)),
                                h.captureTime, AudioFrame::Cipher::None, int(h.word16)));
        return;
    }
    // The library's thread of this session decodes: it yields to the GUI
    // thread when the processor is short.
    thread_local bool lowered = false;
    // thread_local makes the priority drop happen once per library thread.
    if (!lowered) {
        ThreadPriority::lowerCurrentThread(ThreadPriority::kDecodeNice);
        lowered = true;
    }
    std::lock_guard<std::mutex> lock(mediaMutex_);
    // Frames that queued up while the last was handled follow it at once;
    // one that comes after a pause finds the thread caught up.
    const qint64 arrivedMs = FrameStats::nowMs();
    // E.g. if the previous frame finished at 1000 ms and this one arrives at 1000 ms plus
    // kCaughtUpGapMs or later, the sink is told it has caught up with live.
    if (arrivedMs - frameDoneMs_ >= kCaughtUpGapMs) sink_.markCaughtUp(arrivedMs);
    ReceivedVideoFrame frame;
    frame.data = data;
    frame.size = len;
    // A key frame has its low three flag bits equal to 1; e.g. flags 9 is a key frame, while flags
    // 3 is not but still sets flag.
    frame.keyFrame = (h.flags & 7) == 1;
    frame.flag = (h.flags & 1) != 0;
    frame.timestamp = h.captureTime;
    frame.arrivedMs = arrivedMs;
    const FrameSink::Outcome outcome = sink_.video(frame);
    // Taken after the sink returns, so the next gap counts idle time, not decoding time.
    frameDoneMs_ = FrameStats::nowMs();
    if (outcome == FrameSink::Outcome::Failed) emit failed(kErrNewVideoFrame);
}

void NESKClientDriver::onRpcRequest(int32_t rpcId, const char* method, const char* params) {
    // A null method or null params become empty text, and the request goes to /v2/ followed by the
    // method.
    const QString m = QString::fromUtf8(method ? method : "");
    const QString p = QString::fromUtf8(params ? params : "");
    // Gives this library thread an event dispatcher for the blocking request.
    QEventLoop dispatcher;
    QJsonObject result;
    const bool sent = VyotApi::sendV2Request(QStringLiteral("/v2/") + m, p, &result);
    // This thread runs no event loop: release the request's objects now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!sent) {
        qCritical("rpc_send_callback_handler failed, rpc_id:%d, method:%s, params:%s", rpcId, qUtf8Printable(m),
                  qUtf8Printable(p));
        return;
    }
    // A missing code reads as 0; a non-zero code hands back an empty result, so the library's
    // request is still answered.
    const int code = result.value(QLatin1String("code")).toInt(0);
    if (code != 0) {
        qCritical("nesk rpc handle failed, %s, %s, %d", qUtf8Printable(m),
                  qUtf8Printable(result.value(QLatin1String("message")).toString()), code);
        QThreadPool::globalInstance()->start(new InvokeRPCProcessRunnable(rpcId, nullptr, 0), 0);
        return;
    }
    // The result object goes back as indented JSON text in a malloc'd, zero-terminated copy that
    // the runnable owns and frees.
    const QByteArray text =
        QString::fromUtf8(
            QJsonDocument(result.value(QLatin1String("result")).toObject()).toJson(QJsonDocument::Indented))
            .toLatin1();
    char* copy = static_cast<char*>(std::malloc(size_t(text.size()) + 1));
    if (!copy) return;
    std::memcpy(copy, text.constData(), size_t(text.size()) + 1);
    // Handed back on the global pool, not on this library thread.
    QThreadPool::globalInstance()->start(new InvokeRPCProcessRunnable(rpcId, copy, text.size()), 0);
}
