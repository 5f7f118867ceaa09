/*
 * Drives a camera over the IOTC session and AV channel APIs. connCamera gets a session id,
 * connects within a watchdog bound and starts an AV client on it. play, setPlayTime,
 * setVideoQuality, the audio calls and controlMotor then send I/O control commands through that AV
 * index and run receive threads that feed the video buffer and the sound sink. startRDT hands a
 * free session channel to RDTUpdatethread for the recordings list. session_id_ and av_index_ are
 * shared atomics, with -1 meaning none. stopPlay stops every thread first and deletes them before
 * the sound sink, the AV client and the session.
 */
#include "camera/drivers/tutk_client_driver.h"

#include "camera/drivers/audio_recv_thread.h"
#include "camera/drivers/av_frame_recv_thread.h"
#include "camera/drivers/driver_owner.h"
#include "camera/drivers/event_recv_thread.h"
#include "camera/drivers/rdt_update_thread.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/media/sound_sink.h"
#include "camera/media/video_buffer.h"
#include "platform/iotc/iotc_api.h"

#include <QJsonDocument>
#include <QtEndian>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Eight zero bytes, sent as the payload of commands that carry no data: disconnect, the switch to
// live, and audio start and stop.
const QByteArray kEmptyPayload(8, '\0');

// Compact JSON without whitespace; QJsonObject keeps its keys sorted, so the key order on the wire
// does not depend on the order of the initializer list.
QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

TUTKClientDriver::TUTKClientDriver(DriverOwner* client) : client_(client) {}

// Tearing down through stopPlay also ends the AV client and the session, so a driver destroyed
// while connected leaves nothing open.
TUTKClientDriver::~TUTKClientDriver() {
    stopPlay();
}

QByteArray TUTKClientDriver::startPayload(bool enableAudio, const QString& mac, VideoQuality quality) {
    return compact(QJsonObject{{QStringLiteral("enableaudio"), enableAudio},
                               {QStringLiteral("mac"), mac},
                               {QStringLiteral("videoquality"), toInt(quality)}});
}

// autoswitchtolive is true only when end is 0, and sessionid repeats start. For example, start
// 1000, offset 5 and end 0 give
// {"autoswitchtolive":true,"endtime":0,"offset":5,"sessionid":1000,"starttime":1000}.
QByteArray TUTKClientDriver::playbackPayload(int start, int offset, int end) {
    return compact(QJsonObject{{QStringLiteral("autoswitchtolive"), end == 0},
                               {QStringLiteral("endtime"), end},
                               {QStringLiteral("offset"), offset},
                               {QStringLiteral("sessionid"), start},
                               {QStringLiteral("starttime"), start}});
}

// A 16-byte block: byte 0 holds the code for the direction, bytes 12 to 15 hold the AV index in
// little-endian order, and all other bytes stay zero. For example, direction 2 with avIndex 5
// gives byte 0 = 6 and bytes 12..15 = 05 00 00 00. Directions outside 1..4 send code 0.
QByteArray TUTKClientDriver::motorBlock(int direction, int avIndex) {
    QByteArray block(16, '\0');
    char code = 0;
    switch (direction) {
        case 1: code = 3; break;
        case 2: code = 6; break;
        case 3: code = 1; break;
        case 4: code = 2; break;
        default: code = 0; break;
    }
    block[0] = code;
    qToLittleEndian<qint32>(avIndex, block.data() + 12);
    return block;
}

QByteArray TUTKClientDriver::accountText(const QString& account, const QByteArray& sharedKey,
                                         const QByteArray& appPublicKey, const QString& signForAppData) {
    // Without a shared key the login is the bare Latin-1 account; with one it becomes JSON
    // carrying the account, the hex of the app's public key and the signature.
    if (sharedKey.isEmpty()) return account.toLatin1();
    return compact(QJsonObject{{QStringLiteral("account"), account},
                               {QStringLiteral("public_key"), QString::fromLatin1(appPublicKey.toHex())},
                               {QStringLiteral("sign"), signForAppData}});
}

bool TUTKClientDriver::isConnected() {
    // av_index_ is stored only at the very end of a successful connCamera, so a connect that is
    // still under way, or one that failed part way, reads as not connected.
    return session_id_.load() >= 0 && av_index_.load() >= 0;
}

int TUTKClientDriver::sendIoCtrl(unsigned type, const QByteArray& payload) {
    // Uses whatever AV index is current when called; a negative result is logged and passed to the
    // caller unchanged.
    const int ret = avSendIOCtrl(av_index_.load(), type, payload.constData(), payload.size());
    if (ret < 0) qWarning("avSendIOCtrl error(%d)", ret);
    return ret;
}

void TUTKClientDriver::closeSession() {
    // The exchange hands the id to exactly one caller, so the failure paths, stopPlay and
    // disconnCamera can all call this without closing a session twice.
    const int sid = session_id_.exchange(-1);
    if (sid >= 0) IOTC_Session_Close(sid);
}

int TUTKClientDriver::connCamera() {
    if (isConnected()) {
        qWarning("already connected!!!!!!!!!!!!!!!!!!!!!!!");
        return 0;
    }
    const int sid = IOTC_Get_SessionID();
    if (sid < 0) {
        qWarning("IOTC_Get_Session error code [%d]", sid);
        return sid;
    }
    // Publishing the id before the blocking connect lets abort() on another thread stop this
    // connect by its session id.
    session_id_.store(sid);
    // An abort that came before the session id was known stops the connect
    // now (a stop made before the call makes it return at once).
    if (abort_requested_.load()) IOTC_Connect_Stop_BySID(sid);

    const CameraPassport passport = client_->currentPassport();
    const QByteArray uid = passport.p2pId.toLatin1();
    qInfo("connect:%s", uid.constData());

    // A helper bounds the blocking connect: when it expires it stops the
    // connect, which then returns -27.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // The lambda captures m, cv and done by reference, so the join below must come before they
    // leave scope; sid is copied so the thread never reads session_id_.
    std::thread watchdog([&, sid]() {
        std::unique_lock<std::mutex> lock(m);
        const auto bound = std::chrono::milliseconds(TutkTimings::connectTimeoutMs().load());
        if (!cv.wait_for(lock, bound, [&] { return done; })) {
            IOTC_Connect_Stop_BySID(sid);
            qInfo("timeout,called function IOTC_Connect_Stop_BySID.");
        }
    });
    int ret = IOTC_Connect_ByUID_Parallel(uid.constData(), sid);
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    // A connect stopped by either the watchdog or abort() is reported as a timeout, so callers see
    // one code for both cases.
    if (ret == ULO_IOTC_ERR_CONNECT_STOPPED) ret = ULO_IOTC_ERR_TIMEOUT;
    if (ret < 0) {
        qWarning("IOTC_Connect_ByUID_Parallel error[%d]", ret);
        closeSession();
        return ret;
    }

    // The mode stays Unknown when the session check fails; any mode other than P2P or relay is
    // counted as LAN.
    connection_mode_.store(int(ConnectionMode::Unknown));
    UloIotcSessionInfo info{};
    if (IOTC_Session_Check(sid, &info) >= 0) {
        const char* mode = info.mode == ULO_IOTC_MODE_P2P ? "P2P" : info.mode == ULO_IOTC_MODE_RELAY ? "RLY" : "LAN";
        connection_mode_.store(int(info.mode == ULO_IOTC_MODE_P2P     ? ConnectionMode::P2P
                                   : info.mode == ULO_IOTC_MODE_RELAY ? ConnectionMode::Relay
                                                                      : ConnectionMode::Lan));
        qInfo("device is from %s:%d[%s] Mode=%s", info.remoteIp, int(info.remotePort), info.uid, mode);
        qInfo("device info VER[%X] NAT[%d]", info.version, info.natType);
    }

    const QByteArray account =
        accountText(passport.account, passport.sharedKey, passport.appPublicKey, passport.signForAppData);
    unsigned int servType = 0;
    int resend = 0;
    const int av =
        avClientStart2(sid, account.constData(), passport.password.toLatin1().constData(), 10, &servType, 0, &resend);
    if (av < 0) {
        closeSession();
        qWarning("avClientStart failed[%d]", av);
        return av;
    }
    // The AV client must report resend as enabled (1); otherwise the client and the session are
    // torn down again and -5 is returned.
    if (resend != 1) {
        qWarning("Resend disenable[%d]", resend);
        avClientStop(av);
        closeSession();
        return -5;
    }
    av_index_.store(av);
    return 0;
}

void TUTKClientDriver::abort() {
    // The flag is read by connCamera after it gets its session id, so an abort that comes before
    // the id exists still stops the connect.
    abort_requested_.store(true);
    const int sid = session_id_.load();
    if (sid >= 0) {
        qInfo("stop connection for session");
        IOTC_Connect_Stop_BySID(sid);
    }
}

int TUTKClientDriver::play(VideoBuffer* buffer, VideoQuality quality, bool open_audio) {
    if (video_thread_) {
        qWarning("video recv thread is alreay running");
        // Returns 4 when a video receive thread already exists, and leaves the running play
        // untouched.
        return 4;
    }
    video_buffer_ = buffer;
    const int ret = sendIoCtrl(kStart, startPayload(open_audio, mac, quality));
    if (ret < 0) {
        qWarning("send io cmd failed:%d", ret);
        return ret;
    }
    // The sink is created even when audio stays off, so that a later playAudio can start it; the
    // video thread is given the sink as well.
    sound_ = new SoundSink(client_->did(), client_->cameraSoundFormat(), client_->currentPassport().sharedKey,
                           client_->clipTap());

    video_thread_ = new AvframeRecvThread(av_index_.load(), buffer, sound_);
    connect(video_thread_, &AvframeRecvThread::failed, this, &DeviceClientDriver::failed);
    if (open_audio) {
        audio_thread_ = new AudioRecvthread(av_index_.load(), sound_);
        audio_thread_->start(QThread::InheritPriority);
        sound_->start();
    }
    video_thread_->start(QThread::InheritPriority);
    return 0;
}

int TUTKClientDriver::stopPlay() {
    // Every thread is asked to stop first so they all wind down together; the deletes that follow
    // wait on each of them in turn.
    if (audio_thread_) audio_thread_->stop();
    if (event_thread_) event_thread_->stop();
    if (rdt_thread_) rdt_thread_->stop();
    if (video_thread_) video_thread_->stop();
    if (video_buffer_) video_buffer_->stop();
    if (sound_ && sound_->isActive()) sound_->stop();
    // Both receive threads post into the sound sink: join them before it
    // goes, or one that was past its stop check uses a freed player.
    delete video_thread_;
    video_thread_ = nullptr;
    delete audio_thread_;
    audio_thread_ = nullptr;
    delete sound_;
    sound_ = nullptr;
    delete event_thread_;
    event_thread_ = nullptr;
    // The AV client is stopped only after the threads that read from it have been deleted, and the
    // session is closed last. All pointers are cleared, so a second call does nothing.
    const int av = av_index_.exchange(-1);
    if (av >= 0) avClientStop(av);
    delete rdt_thread_;
    rdt_thread_ = nullptr;
    rdt_channel_ = -1;
    if (session_id_.load() != -1) {
        closeSession();
        qInfo("camera disconnected");
    }
    video_buffer_ = nullptr;
    return 0;
}

void TUTKClientDriver::disconnCamera() {
    // Only the AV client and the session are ended here; receive threads, the sound sink and the
    // RDT thread are left for stopPlay.
    sendIoCtrl(kDisconnect, kEmptyPayload);
    const int av = av_index_.exchange(-1);
    if (av >= 0) avClientStop(av);
    closeSession();
}

void TUTKClientDriver::setPlayTime(int startTime, int offsetTime, int endTime) {
    if (!isConnected()) return;
    // A start time of 0 switches the camera back to live with the empty start payload; any other
    // value requests playback.
    if (startTime == 0) {
        qInfo("camera %s: realtime play", qUtf8Printable(client_->did()));
        const int ret = sendIoCtrl(kStart, kEmptyPayload);
        if (ret < 0) qWarning("failed to switch realtime video:%d", ret);
        return;
    }
    qInfo("camera %s: playback from %d to %d", qUtf8Printable(client_->did()), startTime, endTime);
    const int ret = sendIoCtrl(kPlayback, playbackPayload(startTime, offsetTime, endTime));
    if (ret < 0) qWarning("failed to switch playback video:%d", ret);
}

int TUTKClientDriver::setVideoQuality(VideoQuality quality) {
    const int ret = sendIoCtrl(kQuality, compact(QJsonObject{{QStringLiteral("videoquality"), toInt(quality)}}));
    if (ret < 0) qWarning("failed to set video quality:%d", ret);
    return ret;
}

int TUTKClientDriver::playAudio() {
    // Needs the sink that play created; it returns 0 without sending anything when there is no
    // sink or it is already playing.
    if (!sound_) {
        qWarning("audio_player already destroyed");
        return 0;
    }
    if (sound_->isActive()) {
        qWarning("audio_player is still running now");
        return 0;
    }
    const int ret = sendIoCtrl(kAudioStart, kEmptyPayload);
    if (ret < 0) {
        qWarning("start device audio failed:%d", ret);
        return ret;
    }
    // An audio thread started by play(…, true) is reused; one is only created when none exists.
    if (!audio_thread_) {
        audio_thread_ = new AudioRecvthread(av_index_.load(), sound_);
        audio_thread_->start(QThread::InheritPriority);
    }
    sound_->start();
    return 0;
}

int TUTKClientDriver::stopAudio() {
    if (!sound_) {
        qWarning("audio player already destroyed..");
        return 0;
    }
    // The sink itself is kept so that playAudio can start it again; only the receive thread is
    // deleted.
    sound_->stop();
    if (audio_thread_) {
        audio_thread_->stop();
        delete audio_thread_;
        audio_thread_ = nullptr;
    }
    const int ret = sendIoCtrl(kAudioStop, kEmptyPayload);
    if (ret < 0) qWarning("failed to stop device audio:%d", ret);
    return ret;
}

int TUTKClientDriver::startRDT() {
    const QByteArray did = client_->did().toUtf8();
    if (rdt_thread_) {
        qWarning("camera %s:rdt already started", did.constData());
        return 4;
    }
    // A channel still held from an earlier start is reused; otherwise the session is asked for a
    // free one, and a failure returns that code.
    if (rdt_channel_ < 0) {
        rdt_channel_ = IOTC_Session_Get_Free_Channel(session_id_.load());
        if (rdt_channel_ < 0) {
            qWarning("camera %s:IOTC_Session_Get_Free_Channel failed[%d]", did.constData(), rdt_channel_);
            return rdt_channel_;
        }
    }
    const int ret = sendIoCtrl(kRdtStart, compact(QJsonObject{{QStringLiteral("channel"), rdt_channel_}}));
    if (ret < 0) {
        qWarning("camera %s:ioctrl error failed[%d]", did.constData(), ret);
        return ret;
    }
    rdt_thread_ = new RDTUpdatethread(session_id_.load(), rdt_channel_);
    connect(rdt_thread_, &RDTUpdatethread::timeLineReady, this, &DeviceClientDriver::timeLineReady);
    rdt_thread_->start();
    return 0;
}

void TUTKClientDriver::stopRDT() {
    if (!rdt_thread_) return;
    // The thread's destructor waits for it and destroys its RDT channel before the camera is told
    // to release the channel.
    rdt_thread_->stop();
    delete rdt_thread_;
    rdt_thread_ = nullptr;
    if (rdt_channel_ >= 0) {
        sendIoCtrl(kRdtStop, compact(QJsonObject{{QStringLiteral("channel"), rdt_channel_}}));
        rdt_channel_ = -1;
    }
}

void TUTKClientDriver::controlMotor(int direction) {
    if (!isConnected()) return;
    // The event thread is started on the first motor command and is kept until stopPlay; its
    // replies are queued to this object's thread.
    if (!event_thread_) {
        event_thread_ = new EventRecvthread(av_index_.load());
        connect(event_thread_, &EventRecvthread::ioctrlEvent, this, &TUTKClientDriver::onIoctrlEvent,
                Qt::QueuedConnection);
        event_thread_->start(QThread::InheritPriority);
    }
    const QString model = client_->model();
    // These two models take the binary motor block under kMotorBinary, and every other model takes
    // JSON {"operation":direction}.
    if (model == QLatin1String("corvani.camera.ipc007b") || model == QLatin1String("corvani.camera.v6")) {
        const QByteArray block = motorBlock(direction, av_index_.load());
        const int ret = avSendIOCtrl(av_index_.load(), kMotorBinary, block.constData(), block.size());
        if (ret < 0) qCritical("avSendIOCtrl failed, %d", ret);
        return;
    }
    sendIoCtrl(kMotor, compact(QJsonObject{{QStringLiteral("operation"), direction}}));
}

void TUTKClientDriver::onIoctrlEvent(uint type, const QJsonObject& data) {
    if (type == kMotorReply) onMotorEvent(data);
}

void TUTKClientDriver::onMotorEvent(const QJsonObject& data) {
    // Logs the angle only when "ret" is present and not negative and "angle" is present; the angle
    // is logged multiplied by 3.6, so 50 is logged as 180.
    if (data.isEmpty()) return;
    const QJsonValue ret = data.value(QLatin1String("ret"));
    const QByteArray text = QJsonDocument(data).toJson(QJsonDocument::Compact);
    if (ret.isUndefined() || ret.isNull()) {
        qWarning("invalid json format:%s", text.constData());
        return;
    }
    if (ret.toInt() < 0) {
        qWarning("control motor failed:%d", ret.toInt());
        return;
    }
    const QJsonValue angle = data.value(QLatin1String("angle"));
    if (angle.isUndefined() || angle.isNull()) {
        qWarning("invalid json format:%s", text.constData());
        return;
    }
    qInfo("motor angle changed:%g", angle.toDouble() * 3.6);
}
