/*
 * Drives one camera from a worker thread of its own: the session is moved onto a QThread it
 * creates, and each GUI-thread call either acts at once under a mutex (frame size, showing,
 * preference, pictures) or posts a handle function that does the blocking cloud and driver work
 * there. One atomic connect status orders play, stop and destroy: play moves it from Disconnected
 * to Connecting, a finished play to Connected, and Destroying, once set, is never replaced. Each
 * play creates a new VideoBuffer; every create and delete of it happens under mutex_, as do the
 * GUI-thread reads. destroy() ends in handleDestroy, which moves the session back to the GUI
 * thread, quits the worker and emits destroyed() for the owner to delete it.
 */
#include "camera/session/camera_session.h"

#include "camera/cloud/abstract_device_api.h"
#include "camera/cloud/device_api_factory.h"
#include "camera/cloud/device_capabilities.h"
#include "camera/cloud/vyot_api.h"
#include "camera/drivers/device_client_driver.h"
#include "camera/drivers/driver_factory.h"
#include "camera/drivers/nesk_client_driver.h"
#include "camera/media/audio_device.h"
#include "camera/media/clip_tap.h"
#include "camera/media/video_buffer.h"
#include "camera/session/play_error.h"
#include "utils/client_config.h"
#include "utils/tsan_annotations.h"

#include <QCoreApplication>

// The NESK driver's connect results are play errors of their own.
static_assert(PlayError::kNeskOffline == NESKClientDriver::kErrOffline);
static_assert(PlayError::kNeskConnectTimeout == NESKClientDriver::kErrConnectTimeout);

namespace {
const char* onOff(bool on) {
    return on ? "on" : "off";
}
}  // namespace

// nesk_ picks both the driver kind and which pass call handlePlay makes; clip_tap_ is made once
// and handed to every play's buffer, so taps and inputs outlast single plays.
CameraSession::CameraSession(const VyotCameraStat& dev_info)
    : AbstractCameraSession(nullptr),
      clip_tap_(std::make_shared<ClipTap>()),
      model_(dev_info.model),
      did_(dev_info.did),
      fw_version_(dev_info.fwVersion),
      name_(dev_info.name),
      is_online_(dev_info.isOnline),
      pincode_enabled_(dev_info.isSetPincode),
      is_shared_(dev_info.shareFlag != 0),
      nesk_(DeviceCapabilities::usesNesk(dev_info.model, dev_info.fwVersion, dev_info.name, dev_info.did)) {
    device_api_ = DeviceAPIFactory::create(model_, did_, this);

    // No parent: the destructor deletes the thread after waiting for it to end.
    work_thread_ = new QThread();
    work_thread_->setObjectName(QStringLiteral("camera-") + did_);
    // Moved before the thread starts, so the session's queued calls and slots run on the worker
    // thread.
    moveToThread(work_thread_);
    connect(work_thread_, &QThread::started, this, &CameraSession::onWorkThreadStarted);
    // Direct, so the slot runs on the worker thread as it finishes instead of being queued to the
    // session's thread.
    connect(work_thread_, &QThread::finished, this, &CameraSession::onWorkThreadStopped, Qt::DirectConnection);

    qInfo("camera %s: fw_version %s", qUtf8Printable(did_), qUtf8Printable(fw_version_));
    driver_ = DriverFactory::create(this, nesk_);
    connect(driver_, &DeviceClientDriver::failed, this, &CameraSession::onInteruptByError);
    connect(driver_, &DeviceClientDriver::timeLineReady, this, &CameraSession::timeLineReady);

    // Everything the worker thread touches is in place before it starts.
    work_thread_->start(QThread::InheritPriority);
}

CameraSession::~CameraSession() {
    // After handleDestroy the thread may have ended already; wait() then returns at once. The
    // acquire pairs with the release in onWorkThreadStopped, so the worker's writes are seen
    // before the deletes below.
    work_thread_->requestInterruption();
    work_thread_->quit();
    work_thread_->wait();
    ULO_TSAN_ACQUIRE(this);
    delete work_thread_;
    delete driver_;
    // Under mutex_ like every other deletion of the buffer.
    std::lock_guard<std::mutex> lock(mutex_);
    delete video_buffer_;
    video_buffer_ = nullptr;
}

void CameraSession::onWorkThreadStarted() {
    qInfo("camera %s: work thread started", qUtf8Printable(did_));
}
// Runs on the worker thread as its last act; the destructor waits for it.
void CameraSession::onWorkThreadStopped() {
    qInfo("camera %s: work thread stopped", qUtf8Printable(did_));
    ULO_TSAN_RELEASE(this);
}

// ---- GUI-thread operations -------------------------------------------------

bool CameraSession::needsConnected(const char* what) const {
    // Checked twice: on the GUI thread before posting, and again in the handler, since the status
    // may change while the request waits.
    if (status() == ConnectStatus::Connected) return true;
    qWarning("ignore %s as for camera is not connected!", what);
    return false;
}

void CameraSession::play(VideoQuality quality, bool open_audio, const QString& pincode) {
    // One atomic step: a destroy() in between must not be overwritten.
    ConnectStatus expected = ConnectStatus::Disconnected;
    // Only Disconnected may start a play; a play asked for while Connecting, Connected, Stopping
    // or Destroying is dropped.
    if (!status_.compare_exchange_strong(expected, ConnectStatus::Connecting)) {
        qWarning("camera %s: ignore play now, for status != Disconnected", qUtf8Printable(did_));
        return;
    }
    post([this, quality, open_audio, pincode] { handlePlay(quality, open_audio, pincode); });
}

void CameraSession::stopPlay() {
    // Stopping replaces any status but Destroying, Connecting too; handlePlay notices it through
    // playCancelled and gives up.
    if (!setStatusUnlessDestroying(ConnectStatus::Stopping)) {
        qWarning("camera %s: ignore stop as for destroying now", qUtf8Printable(did_));
        return;
    }
    post([this] { handleStopPlay(); });
}

void CameraSession::playAudio() {
    if (needsConnected("playAudio")) post([this] { handlePlayAudio(); });
}

void CameraSession::stopAudio(bool notify) {
    if (needsConnected("stopAudio")) post([this, notify] { handleStopAudio(notify); });
}

void CameraSession::setPlayTime(int startTime, int offsetTime, int endTime) {
    if (needsConnected("setPlayTime"))
        post([this, startTime, offsetTime, endTime] { handleSetPlayTime(startTime, offsetTime, endTime); });
}

void CameraSession::controlMotor(int direction) {
    if (needsConnected("controlMotor")) post([this, direction] { handleControlMotor(direction); });
}

// Posted without a connected check; the handler passes the quality to the driver whatever the
// status.
void CameraSession::setVideoQuality(VideoQuality quality) {
    post([this, quality] { handleSetVideoQuality(quality); });
}
void CameraSession::setVideoFrameSize(int width, int height) {
    // Straight into the buffer, under the lock that keeps it alive: the
    // receive thread converts the next picture to this size.
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept in the session too, so that the buffer the next play creates starts at this size;
    // show_video_ and preferred_ work the same way.
    frame_width_ = width;
    frame_height_ = height;
    if (video_buffer_) video_buffer_->setVideoFrameSize(width, height);
}
// Like the frame size, what to decode goes straight into the buffer.
void CameraSession::showVideo(bool show) {
    std::lock_guard<std::mutex> lock(mutex_);
    show_video_ = show;
    if (video_buffer_) video_buffer_->setShowVideo(show);
}
bool CameraSession::showsVideo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return show_video_;
}
void CameraSession::setPreferred(bool preferred) {
    std::lock_guard<std::mutex> lock(mutex_);
    preferred_ = preferred;
    if (video_buffer_) video_buffer_->setPreferred(preferred);
}
void CameraSession::sleep() {
    post([this] { handleSleep(); });
}

void CameraSession::checkPowerOnce() {
    if (status() == ConnectStatus::Destroying) {
        qWarning("camera:%s ignore power check as for destroying now", qUtf8Printable(did_));
        return;
    }
    // exchange returns the earlier value: with a check already queued, a second call returns here,
    // and the Done guard in handleCheckPowerOnce clears the flag.
    if (power_check_queued_.exchange(true)) return;  // the one in flight answers
    post([this] { handleCheckPowerOnce(); });
}

void CameraSession::setInfo(const VyotCameraStat& dev_info) {
    // dev_info is captured by value, so the worker gets its own copy.
    if (status() != ConnectStatus::Destroying) post([this, dev_info] { handleSetInfo(dev_info); });
}

void CameraSession::startRDT() {
    if (needsConnected("startRDT")) post([this] { handleStartRDT(); });
}

// Waking a camera is a blocking cloud call: it runs on the worker thread so
// that the window never waits for the cloud.
void CameraSession::wakeUp() {
    if (status() != ConnectStatus::Destroying) post([this] { handleWakeUp(); });
}

void CameraSession::destroy() {
    // With no running worker nothing could handle a posted destroy, so destroyed is emitted at
    // once for the owner.
    if (!work_thread_->isRunning() || status() == ConnectStatus::Destroying) {
        emit destroyed();
        return;
    }
    // Destroying is final: every later status change checks for it.
    const ConnectStatus before = status_.exchange(ConnectStatus::Destroying);
    if (before == ConnectStatus::Destroying) {
        emit destroyed();
        return;
    }
    // A play may still block in its connect, also when a stop is queued
    // behind it: make the connect give up so that the destroy runs soon.
    if (before == ConnectStatus::Connecting || before == ConnectStatus::Stopping) driver_->abort();
    post([this] { handleDestroy(); });
}

// compare_exchange_weak reloads current on failure, spurious ones included; the loop ends when the
// store succeeds or Destroying is seen, and then nothing is written.
bool CameraSession::setStatusUnlessDestroying(ConnectStatus s) {
    ConnectStatus current = status_.load();
    while (current != ConnectStatus::Destroying) {
        if (status_.compare_exchange_weak(current, s)) return true;
    }
    return false;
}

// Requests that were queued before the destroy, or that a receive thread
// posted, still reach the handle functions; once the client has wound down they must
// not touch the driver or the cloud again.
bool CameraSession::wound() const {
    // wound_down_ is set only by handleDestroy; from then on every handler returns at once.
    if (!wound_down_) return false;
    qInfo("camera %s: request dropped, the client is destroyed", qUtf8Printable(did_));
    return true;
}

QImage CameraSession::getCurrentFrame(FrameInfo* info, bool want_speed, int* speed) {
    // Checked before the lock: while not connected no frame is taken and the speed reads 0.
    if (status() != ConnectStatus::Connected) {
        if (speed) *speed = 0;
        return {};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!video_buffer_) {
        if (speed) *speed = 0;
        return {};
    }
    if (want_speed && speed) *speed = video_buffer_->bytesPerSecond();
    // scratch gives takeFrame a record to write into when the caller passes no info.
    FrameInfo scratch;
    return video_buffer_->takeFrame(info ? *info : scratch);
}

void CameraSession::setClipInput(std::shared_ptr<ClipInput> input) {
    // Set on the shared tap, not on a buffer, so an input set between plays also reaches the next
    // play.
    clip_tap_->setInput(std::move(input));
}

void CameraSession::addMediaTap(std::shared_ptr<MediaTap> tap) {
    clip_tap_->addTap(std::move(tap));
}

void CameraSession::removeMediaTap(const std::shared_ptr<MediaTap>& tap) {
    clip_tap_->removeTap(tap);
}

void CameraSession::requestFullPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (video_buffer_) video_buffer_->requestFullPicture();
}

QImage CameraSession::takeFullPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    return video_buffer_ ? video_buffer_->takeFullPicture() : QImage();
}

int CameraSession::audioSampleRate() const {
    return cameraSoundFormat().sampleRate;  // the rate the drivers' sound sinks play at
}

StreamDetails CameraSession::streamDetails() {
    StreamDetails details;
    details.family = nesk_ ? StreamDetails::Family::Nesk : StreamDetails::Family::Tutk;
    // The mode is read from the driver as it stands; the codec is only set while a buffer exists,
    // else it keeps StreamDetails' default.
    details.mode = driver_->connectionMode();
    std::lock_guard<std::mutex> lock(mutex_);
    if (video_buffer_)
        details.codec = video_buffer_->isH265() ? StreamDetails::Codec::H265 : StreamDetails::Codec::H264;
    return details;
}

void CameraSession::setRoom(const QString& room_name, const QString& room_icon) {
    // info_mutex_ guards the name and room strings, read by the GUI thread and written by setRoom
    // and handleSetInfo.
    std::lock_guard<std::mutex> lock(info_mutex_);
    room_name_ = room_name;
    room_icon_ = room_icon;
}

QString CameraSession::name() const {
    std::lock_guard<std::mutex> lock(info_mutex_);
    return name_;
}

QString CameraSession::roomName() const {
    std::lock_guard<std::mutex> lock(info_mutex_);
    return room_name_;
}

QString CameraSession::roomIcon() const {
    std::lock_guard<std::mutex> lock(info_mutex_);
    return room_icon_;
}

bool CameraSession::supportsMotor() const {
    return DeviceCapabilities::supportsMotor(model_);
}

CameraPassport CameraSession::currentPassport() const {
    std::lock_guard<std::mutex> lock(passport_mutex_);
    return passport_;
}

bool CameraSession::getDeviceProfile(DeviceProfile* out) const {
    return ClientConfig::instance().getDeviceProfile(model_, out);
}

// ---- worker thread -----------------------------------------------------------

void CameraSession::handlePlay(VideoQuality quality, bool open_audio, const QString& pincode) {
    if (wound()) return;
    // AuthingPincode is only reported when a pincode was given.
    if (!pincode.isEmpty()) emit played(PlayStatus::AuthingPincode);

    CameraPassport passport;
    // passport_ takes whatever this attempt left in passport, also when the call failed.
    const int passResult = nesk_ ? VyotApi::getDevicePassSyncNesk(did_, pincode, &passport)
                                 : VyotApi::getDevicePassSync(did_, pincode, &passport);
    {
        std::lock_guard<std::mutex> lock(passport_mutex_);
        passport_ = passport;
    }
    if (passResult != 0) {
        handleError(passResult, "get device pass");
        return;
    }
    // A stop or destroy may have been asked for during each blocking step;
    // its own request follows this one and finds nothing left running.
    if (playCancelled("get device pass")) return;
    emit played(PlayStatus::EstablishingConnection);

    // A blocking connect; destroy() aborts it through driver_->abort() so that the destroy is not
    // held up.
    const int connResult = driver_->connCamera();
    if (connResult != 0) {
        handleError(connResult, "get power status");
        return;
    }
    // The camera is connected by now, so a cancelled play also closes the driver's side.
    if (playCancelled("connect")) {
        driver_->stopPlay();
        return;
    }
    emit played(PlayStatus::PreparingToPlay);

    VideoBuffer* buffer = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A buffer left by an earlier play is replaced.
        if (video_buffer_) {
            qWarning("camera %s: video buffer is not null", qUtf8Printable(did_));
            delete video_buffer_;
            video_buffer_ = nullptr;
        }
        // Built and set up in one locked step with the values the GUI setters store, so a size,
        // show or preference change made during the play is neither lost nor applied to a
        // half-built buffer.
        const bool h265 = DeviceCapabilities::supportsH265(model_);
        video_buffer_ = new VideoBuffer(h265, passport.sharedKey, nullptr);
        video_buffer_->setFullEncrypt(DeviceCapabilities::supportsFullEncrypt(model_, fw_version_));
        video_buffer_->setVideoFrameSize(frame_width_, frame_height_);
        video_buffer_->setShowVideo(show_video_);
        video_buffer_->setPreferred(preferred_);
        video_buffer_->setClipTap(clip_tap_);
        buffer = video_buffer_;
    }

    const int playResult = driver_->play(buffer, quality, open_audio);
    if (playResult != 0) {
        handleError(playResult, "play");
        return;
    }
    // Fails when a stop or destroy arrived during the play: the driver is stopped and the new
    // buffer freed, and the request that changed the status finds nothing left running.
    ConnectStatus expected = ConnectStatus::Connecting;
    if (!status_.compare_exchange_strong(expected, ConnectStatus::Connected)) {
        // Called here only for its log line; the status is already known not to be Connecting.
        playCancelled("play");
        driver_->stopPlay();
        std::lock_guard<std::mutex> lock(mutex_);
        delete video_buffer_;
        video_buffer_ = nullptr;
        return;
    }
    emit played(PlayStatus::Playing);

    if (start_rdt_after_play_.load()) {
        qInfo("camera %s start rdt", qUtf8Printable(did_));
        // Reset here only, which gives each play its own retry budget in handleStartRDT.
        rdt_retry_count_ = 0;
        handleStartRDT();  // already on the worker thread
    }
}

bool CameraSession::playCancelled(const char* after) const {
    // Any status other than Connecting means a stop or destroy came in while the play was blocked.
    if (status() == ConnectStatus::Connecting) return false;
    qInfo("camera %s: play given up after %s, stopped meanwhile", qUtf8Printable(did_), after);
    return true;
}

void CameraSession::handleStopPlay() {
    if (wound()) return;
    doStopPlay("by user");
    emit playStopped();
}

void CameraSession::doStopPlay(const char* reason) {
    qInfo("camera %s: stop for %s.", qUtf8Printable(did_), reason);
    // Back to Disconnected so that a later play can start, unless a destroy is under way.
    setStatusUnlessDestroying(ConnectStatus::Disconnected);
    driver_->stopPlay();
}

void CameraSession::onInteruptByError(int err) {
    if (wound()) return;
    handleError(err, "onInteruptByError");
}

void CameraSession::handleError(int err, const char* at) {
    qWarning("camera %s play failed(%d) at %s", qUtf8Printable(did_), err, at);
    // Read before doStopPlay changes the status: an error met while stopping or destroying is only
    // logged.
    const bool wasStopping = status() == ConnectStatus::Stopping;
    const bool destroying = status() == ConnectStatus::Destroying;
    doStopPlay("error");
    if (wasStopping || destroying) {
        qWarning("ignore error report for stopping");
        return;
    }
    setStatusUnlessDestroying(ConnectStatus::Disconnected);
    // Offline errors mark the camera offline and asleep ones mark it powered off, each with its
    // state signal; any other code goes to the tile through failed.
    switch (PlayError::meaningOf(err)) {
        case PlayError::Meaning::Offline:
            if (err == PlayError::kOffline) qWarning("api report offline");
            is_online_.store(false);
            emit onlineStateChanged(false);
            break;
        case PlayError::Meaning::Asleep:
            power_on_.store(false);
            emit powerStateChanged(false);
            break;
        default: emit failed(err); break;
    }
}

void CameraSession::handleCheckPowerOnce() {
    // Cleared however the check ends, so that the next one may be queued.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{power_check_queued_};
    if (wound()) return;
    if (status() == ConnectStatus::Destroying) {
        qWarning("camera:%s ignore power check as for destroying now", qUtf8Printable(did_));
        return;
    }
    CamPropSet props;
    const int ret = device_api_->getProperties(&props);
    if (ret != 0) {
        qWarning("fail to check power status, error:%d", ret);
        return;
    }
    // A power value of 1 counts as on, any other as off; nothing is emitted when the state is
    // unchanged.
    const bool on = props.power == 1;
    if (on == power_on_.load()) return;
    qInfo("device is power %s", onOff(on));
    power_on_.store(on);
    // Only a play under way or starting is stopped; the state change is emitted either way.
    if (!on && (status() == ConnectStatus::Connected || status() == ConnectStatus::Connecting))
        doStopPlay("power is off");
    emit powerStateChanged(on);
}

void CameraSession::handleSetInfo(const VyotCameraStat& dev_info) {
    if (wound()) return;
    if (status() == ConnectStatus::Destroying) {
        qWarning("camera %s: ignore info set as for destroying now", qUtf8Printable(did_));
        return;
    }
    bool nameDiffers = false;
    {
        std::lock_guard<std::mutex> lock(info_mutex_);
        // Compared and written under info_mutex_; nameChanged is emitted after the lock is
        // released.
        if (name_ != dev_info.name) {
            name_ = dev_info.name;
            nameDiffers = true;
        }
    }
    if (nameDiffers) {
        qInfo("camera %s:dev name changed", qUtf8Printable(did_));
        emit nameChanged(dev_info.name);
    }
    const bool wasOnline = is_online_.load();
    if (wasOnline != dev_info.isOnline) {
        qInfo("camera %s: online status changed to %s", qUtf8Printable(did_), dev_info.isOnline ? "online" : "offline");
        // Offline to online with the driver still connected stops that play; online to offline
        // always stops it. Either way the new state is stored and emitted afterwards.
        if (!wasOnline && driver_->isConnected())
            doStopPlay("invalid status offline && played");
        else if (wasOnline)
            doStopPlay("offline");
        is_online_.store(dev_info.isOnline);
        emit onlineStateChanged(dev_info.isOnline);
    }
    if (pincode_enabled_.load() != dev_info.isSetPincode) {
        pincode_enabled_.store(dev_info.isSetPincode);
        qInfo("camera %s: pincode option changed to %s", qUtf8Printable(did_),
              dev_info.isSetPincode ? "enabled" : "disabled");
        emit pincodeEnabled(dev_info.isSetPincode);
    }
}

void CameraSession::handlePlayAudio() {
    if (wound()) return;
    if (!needsConnected("playAudio")) return;
    // Checked before the driver is asked, so the camera's sound is never started without an output
    // for it.
    if (!AudioDevice::outputAvailable()) {
        // The camera's sound would only be decoded for nobody.
        qWarning("camera %s: no sound output can be opened, audio not started", qUtf8Printable(did_));
        emit audioUnavailable();
        return;
    }
    // A driver failure reports audioStopped, so the tile shows the sound as off.
    if (driver_->playAudio() == 0)
        emit audioPlayed();
    else
        emit audioStopped();
}

void CameraSession::handleStopAudio(bool notify) {
    if (wound()) return;
    if (!needsConnected("stopAudio")) return;
    const int ret = driver_->stopAudio();
    // notify false: the audio is stopped without any signal.
    if (!notify) return;
    // A failed stop reports audioPlayed: the sound is taken to be still on.
    if (ret == 0)
        emit audioStopped();
    else
        emit audioPlayed();
}

void CameraSession::handleSetPlayTime(int startTime, int offsetTime, int endTime) {
    if (wound()) return;
    if (needsConnected("setPlayTime")) driver_->setPlayTime(startTime, offsetTime, endTime);
}

void CameraSession::handleControlMotor(int direction) {
    if (wound()) return;
    // Needs both the session status and the driver's own connection.
    if (needsConnected("controlMotor") && driver_->isConnected()) driver_->controlMotor(direction);
}

void CameraSession::handleSetVideoQuality(VideoQuality quality) {
    if (wound()) return;
    driver_->setVideoQuality(quality);
}

// Success marks the camera as powered off and tells the tile; a failure is only logged and changes
// nothing.
void CameraSession::handleSleep() {
    if (wound()) return;
    const int ret = device_api_->sleep();
    if (ret != 0) {
        qCritical("sleep device failed, %d", ret);
        return;
    }
    power_on_.store(false);
    emit powerStateChanged(false);
}

// Success marks the camera as powered on; a failure is only logged and changes nothing.
void CameraSession::handleWakeUp() {
    if (wound()) return;
    const int ret = device_api_->wakeUp();
    if (ret != 0) {
        qCritical("wakeup device failed, %d", ret);
        return;
    }
    power_on_.store(true);
    emit powerStateChanged(true);
}

void CameraSession::handleStartRDT() {
    if (wound()) return;
    const int ret = driver_->startRDT();
    // Read after the call, so a stop or power-off that came during it ends the retries.
    const ConnectStatus s = status();
    if (!driver_->isConnected() || s == ConnectStatus::Stopping || s == ConnectStatus::Disconnected ||
        !power_on_.load())
        return;
    if (ret == 0) {
        qInfo("rdt started");
        return;
    }
    qWarning("rtd started failed:%d", ret);
    // Counts from 0 after handlePlay resets it: failures take it to 1 and 2, each retried at once
    // on this thread, and the third failure, at 3, ends the attempts.
    if (++rdt_retry_count_ < 3) {
        qWarning("retry");
        handleStartRDT();
    }
}

void CameraSession::handleDestroy() {
    if (wound()) return;
    // Set first, so every request handled after this one, here or after the move, is dropped by
    // wound().
    wound_down_ = true;
    driver_->stopPlay();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delete video_buffer_;
        video_buffer_ = nullptr;
    }
    // Hand the object back to the GUI thread, where its owner deletes it once
    // it has seen destroyed(); the worker thread then ends. Requests still
    // queued move with the object and are dropped there (wound()).
    moveToThread(QCoreApplication::instance()->thread());
    // quit ends the worker's event loop once this handler returns; finished then runs
    // onWorkThreadStopped on that thread.
    work_thread_->quit();
    // Emitted last, when the driver is stopped and the buffer gone; CameraList then deletes the
    // session with deleteLater.
    emit destroyed();
}
