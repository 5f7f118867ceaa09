/*
 * Shows one camera session as a tile: buttons in its view become calls on the session, and the
 * session's status, failure, power and online signals become tile states. The view is built on the
 * first show. Until then, state, quality, sound, full-screen and reader count live in fields that
 * createView copies in. A retry budget links the parts: a manual play fills it, and automatic
 * replays after failures, wake-ups or reconnects spend it. While playing, the tile pulls pictures
 * on each tick of the shared FrameTicker. A clip recording and a range save both feed on the
 * stream, so only one of them runs at a time.
 */
#include "app/tile/camera_tile.h"

#include "app/tile/camera_tile_view.h"
#include "app/tile/tile_failure_policy.h"
#include "app/tile/tile_health_overlay.h"
#include "app/tile/tile_range_save.h"
#include "app/tile/tile_recording.h"
#include "app/tile/tile_screenshot.h"
#include "app/tile/video_surface.h"
#include "app/timeline/recorder_range_sink.h"
#include "app/timeline/time_line_tools_widget.h"
#include "camera/media/frame_stats.h"
#include "camera/session/play_error.h"
#include "controls/photo_snapshot.h"
#include "utils/client_utility.h"
#include "utils/stored_settings.h"
#include "utils/vy_stat.h"

#include <QDateTime>
#include <QDir>
#include <QPixmap>
#include <QShowEvent>
#include <QWheelEvent>

#include <cstring>

// The session must not be null: init reads from it at once.
CameraTile::CameraTile(AbstractCameraSession* camera, QWidget* parent) : QWidget(parent), camera_(camera) {
    init();
}

CameraTile::~CameraTile() {
    // A session that is this tile's child goes after this destructor: what
    // it signals then must not reach the tile.
    if (camera_) disconnect(camera_, nullptr, this, nullptr);
    // Leaves the shared ticker first, so no further tick reaches a tile that is being destroyed.
    stopPlayTimer();
    // What records the camera's stream ends while the camera is still there
    // (a child of the tile, it goes after this): the range save closes its
    // recording, removes its unfinished file and closes its dialog; the clip
    // closes its file.
    delete rangeSave_.data();
    stopRecording("tile closed");
    // Deleted here rather than left to Qt's child deletion, so the recorder ends while the camera
    // it reads from still exists.
    delete recording_;
    recording_ = nullptr;
    // Sound without its tile could not be turned off: a tile that goes (the
    // account signs out, the window closes) ends it now, not when the
    // session winds down.
    stopSound();
}

void CameraTile::init() {
    setObjectName(QStringLiteral("ReVovovaWidget"));
    monotonic_.start();
    const QString did = camera_->did();
    // Kept apart from the session so that stopSound can still log after the session is gone.
    did_ = did;
    // The stored choice is per camera id; Auto lets effectiveQuality decide from the layout.
    quality_ = StoredSettings::kQuality.value(did);
    // A playing camera also loads its memory card's recordings for the timeline.
    camera_->setStartTimelineAfterPlay(true);

    // Each timeout asks the camera once about its power; startPowerCheck also asks at once before
    // the first interval.
    powerCheckTimer_.setInterval(kPowerCheckMs);
    connect(&powerCheckTimer_, &QTimer::timeout, this, [this] { camera_->checkPowerOnce(); });

    // The session may go before its tile (the list ends its sessions while
    // the window closes): the tile then stops asking it for anything.
    connect(camera_, &QObject::destroyed, this, [this] {
        stopPlayTimer();
        powerCheckTimer_.stop();
        // A disabled tile takes no more input, so no button can reach the vanished session.
        setEnabled(false);
    });
    connect(camera_, &AbstractCameraSession::played, this, &CameraTile::onPlayed);
    connect(camera_, &AbstractCameraSession::failed, this, &CameraTile::onFailed);
    connect(camera_, &AbstractCameraSession::powerStateChanged, this, &CameraTile::onPowerStateChanged);
    connect(camera_, &AbstractCameraSession::onlineStateChanged, this, &CameraTile::onOnlineStateChanged);
    connect(camera_, &AbstractCameraSession::playStopped, this, &CameraTile::onPlayStopped);
    // The sound flag is kept even without a view, so a view created later starts with the right
    // button.
    connect(camera_, &AbstractCameraSession::audioPlayed, this, [this] {
        qInfo("camera %s: audio on", qUtf8Printable(camera_->did()));
        audioOn_ = true;
        if (ui_) ui_->setAudioOn(true);
    });
    connect(camera_, &AbstractCameraSession::audioStopped, this, [this] {
        qInfo("camera %s: audio off", qUtf8Printable(camera_->did()));
        audioOn_ = false;
        if (ui_) ui_->setAudioOn(false);
    });
    // The unavailable mark stays until the next successful play clears it in onPlayed.
    connect(camera_, &AbstractCameraSession::audioUnavailable, this, [this] {
        qWarning("camera %s: no sound output can be opened", qUtf8Printable(camera_->did()));
        audioOn_ = false;
        if (!ui_) return;
        ui_->setAudioOn(false);
        ui_->setAudioUnavailable(true);
    });
    connect(camera_, &AbstractCameraSession::pincodeEnabled, this, &CameraTile::onPincodeEnabled);
    connect(camera_, &AbstractCameraSession::nameChanged, this, [this](const QString& name) {
        if (ui_) ui_->setName(name);
    });
}

void CameraTile::setShareReaders(int readers) {
    // Stored so that a view created later shows the count too.
    shareReaders_ = readers;
    if (ui_) ui_->setShareReaders(readers);
}

void CameraTile::createView() {
    // Every setter below restores a value that may have changed before the first show, when only
    // the fields could take it.
    ui_ = new CameraTileView(this, camera_->isNewGeneration(), camera_->supportsMotor());
    ui_->setName(camera_->name());
    ui_->setOnline(camera_->isOnline());
    ui_->setQuality(quality_);
    ui_->setAudioOn(audioOn_);
    ui_->setFullscreen(fullscreen_);
    ui_->setRecording(isRecording());
    ui_->setShareReaders(shareReaders_);
    health_ = new TileHealthOverlay(ui_->playingPage(), CameraTileView::kTopBarHeight);
    // The overlay starts from the pending state, because the view was created after that state was
    // set.
    health_->setPlaying(pendingState_ == TileState::Playing, camera_->streamDetails());

    connect(ui_, &CameraTileView::playTriggered, this, [this] {
        // A manual play restores the full budget of automatic replays and restarts the attempt
        // count that play logs.
        retryBudget_ = kManualBudget;
        attempt_ = 0;
        play("manual");
    });
    connect(ui_, &CameraTileView::retryTriggered, this, [this] {
        // A manual retry leaves no budget, so a power or online change will not start another play
        // on its own.
        retryBudget_ = 0;
        attempt_ = 0;
        play("manual retry");
    });
    connect(ui_, &CameraTileView::stopPlayTriggered, this, &CameraTile::onStopTriggered);
    connect(ui_, &CameraTileView::qualityChanged, this, &CameraTile::onQualityChanged);
    connect(ui_, &CameraTileView::soundOnTriggered, this, [this] {
        qInfo("camera %s: to play audio", qUtf8Printable(camera_->did()));
        camera_->playAudio();
    });
    connect(ui_, &CameraTileView::soundOffTriggered, this, [this] {
        qInfo("camera %s: to stop audio", qUtf8Printable(camera_->did()));
        camera_->stopAudio(true);
    });
    connect(ui_, &CameraTileView::powerOffTriggered, this, [this] {
        qInfo("camera %s: to sleep", qUtf8Printable(camera_->did()));
        camera_->sleep();
    });
    connect(ui_, &CameraTileView::powerOnTriggered, this, [this] {
        qInfo("camera %s: to wakeup", qUtf8Printable(camera_->did()));
        camera_->wakeUp();
    });
    connect(ui_, &CameraTileView::motorDirectionTriggered, this, [this](int d) { camera_->controlMotor(d); });
    connect(ui_, &CameraTileView::enterFullscreen, this, &CameraTile::enterFullscreen);
    connect(ui_, &CameraTileView::leaveFullscreen, this, &CameraTile::leaveFullscreen);
    connect(ui_, &CameraTileView::signalScreenshot, this, &CameraTile::screenshot);
    connect(ui_, &CameraTileView::recordTriggered, this, &CameraTile::toggleRecording);
    // Wheel turns that the view did not use for zooming are passed on through the tile's own
    // signal.
    connect(ui_, &CameraTileView::wheelNotZoomed, this, &CameraTile::signalWheelEvent);
    connect(ui_->timeLineTools(), &TimeLineToolsWidget::locationSelected, this,
            [this](int start, int offset, int end) { camera_->setPlayTime(start, offset, end); });
    connect(camera_, &AbstractCameraSession::timeLineReady, ui_->timeLineTools(),
            &TimeLineToolsWidget::updateFileHeaders);
    connect(ui_->timeLineTools(), &TimeLineToolsWidget::rangeSaveRequested, this, &CameraTile::saveRange);
    // The save button is only offered when a sink factory is set; setRangeSinkFactory updates it
    // if it comes later.
    ui_->timeLineTools()->setRangeSaveAvailable(bool(rangeSinkFactory_));
}

void CameraTile::setRangeSinkFactory(std::function<RangeSink*()> factory) {
    rangeSinkFactory_ = std::move(factory);
    if (ui_) ui_->timeLineTools()->setRangeSaveAvailable(bool(rangeSinkFactory_));
}

void CameraTile::useRecorderForRangeSaves() {
    // A range of the recordings is saved through the clip recorder, which
    // the camera's stream feeds while it records. No sink outlives the tile
    // (the destructor ends the save), the guard is for what no one foresaw.
    const QPointer<AbstractCameraSession> camera = camera_;
    setRangeSinkFactory([camera]() -> RangeSink* {
        if (!camera) return nullptr;
        return new RecorderRangeSink(
            [camera](std::shared_ptr<ClipInput> input) {
                if (camera) camera->setClipInput(std::move(input));
            },
            camera->audioSampleRate());
    });
}

void CameraTile::saveRange(int start, int end) {
    // Ignored without a view or a factory, and while a save is already running.
    if (!ui_ || !rangeSinkFactory_ || rangeSave_) return;
    // One recorder feeds on the stream at a time.
    stopRecording("a range of the recordings is saved");
    const QString directory = snapshotDirectory_.isEmpty() ? ClientUtility::snapshotDirectory() : snapshotDirectory_;
    RangeSink* sink = rangeSinkFactory_();
    // A factory returns null, for example when the session is already gone; nothing is started
    // then.
    if (!sink) return;
    auto* save = new TileRangeSave(camera_, ui_->timeLineTools(), sink, window(), directory);
    // As a child it cannot outlive the tile, though the destructor ends it earlier.
    save->setParent(this);
    if (!save->start(start, end)) {
        // A save that fails to start is deleted at once and rangeSave_ stays empty, so a later
        // request can try again.
        delete save;
        return;
    }
    rangeSave_ = save;
}

TileState CameraTile::tileState() const {
    // Before the first show there is no view, so the state last set is answered.
    return ui_ ? ui_->state() : pendingState_;
}

void CameraTile::setState(TileState state) {
    // Whatever ends the picture (asleep, offline, a new play) ends the clip.
    if (state != TileState::Playing) stopRecording("no longer playing");
    // Always stored, so a view created later starts from the latest state.
    pendingState_ = state;
    if (ui_) ui_->setState(state);
    if (health_) health_->setPlaying(state == TileState::Playing, camera_->streamDetails());
}

qint64 CameraTile::now() const {
    // An injected clock replaces the monotonic timer when one is set.
    return clock_ ? clock_() : monotonic_.elapsed();
}

void CameraTile::setClock(std::function<qint64()> nowMs) {
    clock_ = std::move(nowMs);
}

// Bytes per second to a label: 1572864 is at least 1<<20, so it gives "1.5MB/S"; 512000 is below
// it, so it gives 512000/1024 = "500KB/S".
QString CameraTile::speedText(qint64 rate) {
    if (rate >= (qint64(1) << 30)) return QString::asprintf("%.1fGB/S", double(rate) / double(qint64(1) << 30));
    if (rate >= (qint64(1) << 20)) return QString::asprintf("%.1fMB/S", double(rate) / double(1 << 20));
    return QString::asprintf("%dKB/S", int(rate / 1024));
}

QString CameraTile::errorText(int code) {
    if (code == PlayError::kNetError) return tr("net error");
    if (code == PlayError::kTooManyViewers) return tr("up to max client to play");
    // Any other code shows its number, such as "Error (-3)".
    return tr("Error") + QStringLiteral(" (") + QString::number(code) + QStringLiteral(")");
}

// Auto becomes HD for a tile alone on its page or in full screen, and SD for one sharing its page.
VideoQuality CameraTile::effectiveQuality() const {
    if (quality_ != VideoQuality::Auto) return quality_;
    return (!sharesPage_ || fullscreen_) ? VideoQuality::HD : VideoQuality::SD;
}

void CameraTile::applyAutoQuality() {
    // Sent only while playing; a play still connecting is corrected in onPlayed, which compares
    // askedQuality_.
    if (quality_ == VideoQuality::Auto && tileState() == TileState::Playing)
        camera_->setVideoQuality(effectiveQuality());
}

void CameraTile::setSharesPage(bool shares) {
    if (sharesPage_ == shares) return;
    // The camera is told only when the effective quality really changes: with a fixed choice, a
    // layout change sends nothing.
    const VideoQuality before = effectiveQuality();
    sharesPage_ = shares;
    if (effectiveQuality() != before) applyAutoQuality();
}

void CameraTile::setFullscreen(bool on) {
    if (fullscreen_ == on) return;
    const VideoQuality before = effectiveQuality();
    fullscreen_ = on;
    if (ui_) ui_->setFullscreen(on);
    if (effectiveQuality() != before) applyAutoQuality();
    updatePreferred();
}

void CameraTile::setChosen(bool chosen) {
    chosen_ = chosen;
    updatePreferred();
}

void CameraTile::updatePreferred() {
    // A tile counts as preferred when it is full-screen or chosen; the session is told only on a
    // change.
    const bool preferred = fullscreen_ || chosen_;
    if (preferred == preferred_) return;
    preferred_ = preferred;
    camera_->setPreferred(preferred);
}

void CameraTile::onQualityChanged(VideoQuality quality) {
    quality_ = quality;
    // The user's choice is stored per camera and sent at once, resolved through effectiveQuality
    // when it is Auto.
    StoredSettings::kQuality.setValue(quality_, camera_->did());
    camera_->setVideoQuality(effectiveQuality());
}

void CameraTile::play(const char* reason) {
    // attempt_ counts plays since the last manual play or retry reset it to zero, and appears in
    // the log.
    ++attempt_;
    // The replays the tile makes on its own ("auto ...") are reconnects.
    if (health_ && std::strncmp(reason, "auto", 4) == 0) health_->countReconnect();
    qInfo("camera %s: play video at %d times from last stable status.[%s]", qUtf8Printable(camera_->did()), attempt_,
          reason);
    const QString pin = ui_ ? ui_->pinCode() : QString();
    // A new session starts live, whatever the last one played back.
    if (ui_) ui_->timeLineTools()->reset();
    // Kept so that onPlayed can notice a layout change made while the camera connected.
    askedQuality_ = effectiveQuality();
    camera_->play(*askedQuality_, audioOn_, pin);
    // A typed pin means the session starts with pin authentication; otherwise it starts by reading
    // properties.
    setState(pin.isEmpty() ? TileState::ReadingProperties : TileState::AuthingPin);
}

bool CameraTile::needsPin() const {
    // pinAsked_ is set when a play was refused for want of a pin, even if the camera does not
    // report a pin as enabled.
    return camera_->isPincodeEnabled() || pinAsked_;
}

void CameraTile::showIdleState() {
    setState(needsPin() ? TileState::AuthInput : TileState::Stopped);
}

void CameraTile::onPincodeEnabled(bool enabled) {
    // Taking the pin off also forgets that one was asked for, so the idle tile offers plain play
    // again.
    if (!enabled) pinAsked_ = false;
    qInfo("camera %s: pin code %s", qUtf8Printable(camera_->did()), enabled ? "set" : "taken off");
    // Only a tile that waits for the user changes its offer; a play under way
    // finds out from the camera.
    const TileState state = tileState();
    if (state == TileState::Stopped || state == TileState::AuthInput || state == TileState::Failed) showIdleState();
}

void CameraTile::showStableState() {
    // Offline is checked before sleep, since a camera that cannot be reached cannot report its
    // power; only a sleeping camera is polled.
    if (!camera_->isOnline()) {
        setState(TileState::Offline);
        stopPowerCheck();
    } else if (!camera_->isPowerOn()) {
        setState(TileState::Sleeping);
        startPowerCheck();
    } else {
        showIdleState();
        stopPowerCheck();
    }
}

void CameraTile::onPlayed(PlayStatus status) {
    // Intermediate statuses only move the tile's state; only Playing goes on past the switch.
    switch (status) {
        case PlayStatus::AuthingPincode: setState(TileState::AuthingPin); return;
        case PlayStatus::ReadingProperties: setState(TileState::ReadingProperties); return;
        case PlayStatus::EstablishingConnection: setState(TileState::Connecting); return;
        case PlayStatus::PreparingToPlay: setState(TileState::PreparingPlay); return;
        case PlayStatus::Playing: break;
    }
    // The number is the part of the budget spent: a manual play that succeeds at once reports
    // play_ok_0.
    VyStat::reportAction(QStringLiteral("play_ok_%1").arg(kManualBudget - retryBudget_));
    retryBudget_ = kManualBudget;
    qInfo("camera %s: video started", qUtf8Printable(camera_->did()));
    setState(TileState::Playing);
    if (ui_) ui_->setAudioUnavailable(false);
    // The layout may have changed while the camera connected, when no quality
    // could be sent: the camera gets the one the layout asks for now.
    if (effectiveQuality() != askedQuality_) {
        askedQuality_ = effectiveQuality();
        camera_->setVideoQuality(*askedQuality_);
    }
    // Cleared so that the size is sent again to the new stream; if the surface has no usable size
    // yet, pullFrame sends it later.
    sentFrameSize_ = QSize();
    const QSize size = videoFrameSize();
    if (size.isValid() && !size.isEmpty()) {
        camera_->setVideoFrameSize(size.width(), size.height());
        sentFrameSize_ = size;
    }
    startPlayTimer();
}

void CameraTile::onFailed(int err) {
    stopPlayTimer();
    stopRecording("stream failed");
    TileFailurePolicy::Facts facts;
    facts.online = camera_->isOnline();
    facts.powerOn = camera_->isPowerOn();
    facts.pinTyped = ui_ && !ui_->pinCode().isEmpty();
    facts.retryBudget = retryBudget_;
    // The policy turns the error and the facts gathered above into one decision, which the steps
    // below apply in a fixed order.
    const TileFailurePolicy::Decision decision = TileFailurePolicy::decide(err, facts);
    if (decision.report) VyStat::reportError(QStringLiteral("play_error"), err);
    const QString did = camera_->did();
    switch (decision.reason) {
        case TileFailurePolicy::Reason::PinNeeded:
            qInfo("camera %s: play refused without a pin code, asking for one", qUtf8Printable(did));
            break;
        case TileFailurePolicy::Reason::TooManyViewers:
            qWarning("camera %s: play failed 4 max client", qUtf8Printable(did));
            break;
        case TileFailurePolicy::Reason::RetriesSpent:
            qWarning("camera %s: play error[%d] after %d retry", qUtf8Printable(did), err, kManualBudget);
            break;
        default: break;
    }
    if (decision.clearPin && ui_) ui_->clearPinCode();
    if (decision.askedForPin) pinAsked_ = true;
    retryBudget_ = decision.retryBudget;
    if (decision.showError && ui_) ui_->setErrorText(errorText(err));
    if (decision.changeState) setState(decision.state);
    if (decision.showPinError && ui_) ui_->showAuthError(tr("Pin Code incorrect!"));
    if (decision.checkPower) startPowerCheck();
    // The automatic retry comes last, after the decision's budget and state are in place, and
    // counts as a reconnect in play.
    if (decision.retry) play("auto retry");
}

void CameraTile::onPowerStateChanged(bool on) {
    const TileState state = tileState();
    // Every state from the start of a play up to the picture counts as playing or starting.
    const bool playingOrStarting = state == TileState::Playing || state == TileState::ReadingProperties ||
                                   state == TileState::AuthingPin || state == TileState::Connecting ||
                                   state == TileState::PreparingPlay;
    if (on && playingOrStarting) {
        // A late or repeated report of a camera that is awake: the play under
        // way stays; a second play would only be refused by the session.
        qInfo("camera %s: power state changed to be on", qUtf8Printable(camera_->did()));
        return;
    }
    stopPlayTimer();
    qInfo("camera %s: power state changed to be %s", qUtf8Printable(camera_->did()), on ? "on" : "off");
    if (on) {
        // Waking up spends one replay of the budget; with none left, the tile waits idle and power
        // polling stops.
        if (retryBudget_ > 0) {
            --retryBudget_;
            play("auto play as for power on");
        } else {
            showIdleState();
            stopPowerCheck();
        }
        return;
    }
    setState(TileState::Sleeping);
    startPowerCheck();
}

void CameraTile::onOnlineStateChanged(bool on) {
    // Before the view exists the change is ignored: the first show reads the online state through
    // showStableState.
    if (!created_) return;
    if (ui_) ui_->setOnline(on);
    if (on) {
        // Coming back online spends one replay when the budget allows; otherwise the tile shows
        // what the camera now is.
        if (retryBudget_ >= 1) {
            --retryBudget_;
            play("auto play as for online again");
        } else {
            showStableState();
        }
        return;
    }
    stopPlayTimer();
    stopPowerCheck();
    setState(TileState::Offline);
}

void CameraTile::onStopTriggered() {
    qInfo("camera %s: to stop video", qUtf8Printable(camera_->did()));
    stopRecording("play stopped");
    // A user's stop leaves no budget, so no power or online change replays the camera on its own.
    retryBudget_ = 0;
    stopPlayTimer();
    stopPowerCheck();
    // Disconnecting lasts until the session reports playStopped.
    setState(TileState::Disconnecting);
    camera_->stopPlay();
}

void CameraTile::onPlayStopped() {
    stopPlayTimer();
    stopRecording("play stopped");
    qInfo("camera %s: video stopped", qUtf8Printable(camera_->did()));
    if (ui_) ui_->clearPinCode();
    // An offline camera keeps the Offline state set by onOnlineStateChanged instead of turning
    // idle.
    if (camera_->isOnline()) showIdleState();
    emit stopped();
}

void CameraTile::startPlayTimer() {
    // The guard keeps the tile from connecting to the ticker twice and from attaching more than
    // once.
    if (ticking_) return;
    ticking_ = true;
    tick_ = 0;
    // The no-picture timeout counts from the start of play, not from an older picture.
    lastFrameMs_ = now();
    FrameTicker& ticker = FrameTicker::shared();
    connect(&ticker, &FrameTicker::tick, this, &CameraTile::pullFrame);
    ticker.attach();
}

void CameraTile::stopPlayTimer() {
    if (ticking_) {
        ticking_ = false;
        FrameTicker& ticker = FrameTicker::shared();
        disconnect(&ticker, &FrameTicker::tick, this, &CameraTile::pullFrame);
        ticker.detach();
    }
    // Queued pictures go even when not ticking, so a new play never shows pictures of an old one.
    pending_.clear();
}

void CameraTile::startPowerCheck() {
    // Already polling: no second immediate check and no restart of the interval.
    if (powerCheckTimer_.isActive()) return;
    camera_->checkPowerOnce();
    qInfo("camera %s: start check power timer", qUtf8Printable(camera_->did()));
    powerCheckTimer_.start();
}

void CameraTile::stopPowerCheck() {
    if (!powerCheckTimer_.isActive()) return;
    qInfo("camera %s: stop power checking", qUtf8Printable(camera_->did()));
    powerCheckTimer_.stop();
}

QSize CameraTile::videoFrameSize() const {
    if (!ui_) return QSize();
    const VideoSurface* s = ui_->surface();
    const qreal dpr = s->devicePixelRatioF();
    // In device pixels: a 640x360 surface at ratio 1.5 asks for 960x540.
    return QSize(qRound(s->width() * dpr), qRound(s->height() * dpr));
}

void CameraTile::pullFrame() {
    if (!camera_) {
        stopPlayTimer();
        return;
    }
    // The speed is asked on the first tick and then every kSpeedEveryTicks ticks; only the first
    // fetch of that tick carries the request.
    const bool wantSpeed = tick_ % kSpeedEveryTicks == 0;
    ++tick_;
    // The converter follows the surface: a resize or a zoom step re-targets it once.
    const QSize size = videoFrameSize();
    if (size != sentFrameSize_ && !size.isEmpty()) {
        camera_->setVideoFrameSize(size.width(), size.height());
        sentFrameSize_ = size;
    }
    FrameInfo info;
    int speed = 0;
    // Pictures are shown one a tick, in order, which absorbs the bursts of a
    // receive thread that had to wait for the processor. A longer backlog
    // means this thread was held up: it is let go down to the newest few, so
    // that the tile never drifts behind the camera.
    for (int i = 0; i < kMaxTaken; ++i) {
        FrameInfo waitingInfo;
        QImage waiting = camera_->getCurrentFrame(&waitingInfo, i == 0 && wantSpeed, i == 0 ? &speed : nullptr);
        if (waiting.isNull()) break;
        pending_.push_back({std::move(waiting), waitingInfo});
    }
    if (wantSpeed && ui_) ui_->setSpeedText(speedText(speed));
    if (wantSpeed && health_) health_->setBytesPerSecond(speed);
    while (int(pending_.size()) > kMaxLagFrames) pending_.pop_front();
    QImage frame;
    if (!pending_.empty()) {
        frame = std::move(pending_.front().first);
        info = pending_.front().second;
        pending_.pop_front();
    }
    if (!frame.isNull()) {
        lastFrameMs_ = now();
        showFrame(frame, info);
        // A picture proves the camera is awake, so power polling ends.
        stopPowerCheck();
        return;
    }
    // A hidden tile asks for no pictures; its silence is not the camera's.
    if (!visible_) {
        lastFrameMs_ = now();
        return;
    }
    // Only a visible tile that has waited longer than kNoFrameMs polls the power; the buffering
    // sign is added only while playing and not already shown.
    if (now() - lastFrameMs_ > kNoFrameMs) {
        startPowerCheck();
        if (ui_ && tileState() == TileState::Playing && !ui_->isBufferingVisible()) ui_->showBuffering();
    }
}

void CameraTile::showFrame(const QImage& frame, const FrameInfo& info) {
    if (!ui_) return;
    // The frame statistics hook runs only when one is installed.
    if (FrameStats* stats = FrameStats::installed()) stats->shown(this, info);
    if (health_) health_->painted(info);
    if (ui_->isBufferingVisible()) ui_->hideBufferingLater();
    // Kept for screenshot, which uses the last picture shown.
    lastFrame_ = frame;
    // The picture arrives converted to the surface's size: painted as it is.
    ui_->surface()->setFrame(frame);
    // The time changes once a second, not with every picture.
    if (ui_->isTimestampVisible() && info.timestamp != shownTimestamp_) {
        shownTimestamp_ = info.timestamp;
        showCaptureTime();
    }
    ui_->timeLineTools()->updateFrameInfo(info);
    // The range save follows the playback time through the picture timestamps.
    if (rangeSave_) rangeSave_->onFrame(info.timestamp);
}

void CameraTile::screenshot() {
    // With no picture yet, an empty path is reported so that a waiting caller still gets an
    // answer.
    if (lastFrame_.isNull()) {
        qWarning("pixmap is null");
        emit screenshotSaved(QString());
        return;
    }
    // A directory set on the tile wins over the client's default snapshot directory.
    const QString directory = snapshotDirectory_.isEmpty() ? ClientUtility::snapshotDirectory() : snapshotDirectory_;
    auto* shot = new TileScreenshot(camera_, lastFrame_, window(), directory, flashMs_);
    // Heard only while the tile lives; the screenshot finishes either way.
    connect(shot, &TileScreenshot::finished, this, &CameraTile::onScreenshotFinished);
    shot->start();
}

void CameraTile::onScreenshotFinished(const QImage& picture, const QString& path, TileScreenshot::Failure failure,
                                      const QString& directory) {
    // Each failure shows a notice naming the folder and reports an empty path.
    if (failure != TileScreenshot::Failure::None) {
        const QString folder = QDir::toNativeSeparators(directory);
        if (ui_)
            ui_->showNotice(failure == TileScreenshot::Failure::NoFolder
                                ? tr("Screenshot not saved: the folder %1 cannot be created").arg(folder)
                                : tr("Screenshot not saved: no file can be written in %1").arg(folder));
        emit screenshotSaved(QString());
        return;
    }
    auto* popup =
        new PhotoSnapshot(QPixmap::fromImage(picture), tr("QLabelSavedTo") + QLatin1Char(' ') + path, this, window());
    // The popup gets the path so that it can open the folder that holds the picture.
    popup->setFilePath(path);  // offers to open the folder that holds it
    popup->show();
    emit screenshotSaved(path);
}

void CameraTile::toggleSound() {
    // Sound is switched only while playing and while an output exists; audioOn_ itself changes
    // only when the session reports audioPlayed or audioStopped.
    if (!ui_ || tileState() != TileState::Playing) {
        qInfo("camera %s: the sound waits for the picture", qUtf8Printable(camera_->did()));
        return;
    }
    if (ui_->isAudioUnavailable()) {
        qInfo("camera %s: no sound output to switch", qUtf8Printable(camera_->did()));
        return;
    }
    qInfo("camera %s: to %s audio", qUtf8Printable(camera_->did()), audioOn_ ? "stop" : "play");
    if (audioOn_)
        camera_->stopAudio(true);
    else
        camera_->playAudio();
}

void CameraTile::turnMotor(int direction, bool held) {
    // Without a picture or a motor nothing is sent.
    if (tileState() != TileState::Playing || !camera_->supportsMotor()) return;
    // The keyboard repeats a held key far faster than the camera turns.
    if (held && motorSentMs_ >= 0 && now() - motorSentMs_ < kMotorRepeatMs) return;
    camera_->controlMotor(direction);
    motorSentMs_ = now();
}

void CameraTile::zoomStep(bool in) {
    if (!ui_ || tileState() != TileState::Playing) return;
    VideoSurface* surface = ui_->surface();
    // Zooms around the middle of the part that is visible now, not of the whole picture.
    const QPoint middle = surface->visibleRect().center();
    if (in)
        surface->zoomIn(middle.x(), middle.y());
    else
        surface->zoomOut(middle.x(), middle.y());
}

void CameraTile::stopSound() {
    if (!audioOn_) return;
    // Logged with did_ because the session may already be gone.
    qInfo("camera %s: to stop audio", qUtf8Printable(did_));
    // A closing window ends its sessions before its tiles.
    if (camera_) camera_->stopAudio(false);
    // Cleared here without waiting for audioStopped, which the destructor has disconnected before
    // it calls this.
    audioOn_ = false;
    if (ui_) ui_->setAudioOn(false);
}

void CameraTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first show builds the view; a tile that was never given a state takes it from the
    // camera's online and power state.
    if (!created_) {
        createView();
        created_ = true;
        if (pendingState_ == TileState::None)
            showStableState();
        else
            ui_->setState(pendingState_);
    }
    // A repeated show changes nothing; only a hidden tile asks the session for video again.
    if (visible_) return;
    visible_ = true;
    // The wait for pictures restarts, so the time spent hidden does not count as silence.
    lastFrameMs_ = now();
    camera_->showVideo(true);
}

void CameraTile::hideEvent(QHideEvent* event) {
    // Also a minimised window (a spontaneous hide): nothing to decode.
    QWidget::hideEvent(event);
    // A tile that leaves the page (another page, room or full-screen tile)
    // ends its clip; a minimised window keeps recording.
    if (!event->spontaneous()) stopRecording("left the page");
    if (!visible_) return;
    visible_ = false;
    // Pictures queued before the hide are dropped, so none of them appear after the next show.
    pending_.clear();
    camera_->showVideo(false);
}

void CameraTile::showCaptureTime() {
    // A zero timestamp means no picture time has come yet; the time shown is seconds since the
    // epoch, formatted with the translated pattern.
    if (!ui_ || shownTimestamp_ == 0) return;
    ui_->setTimestampText(QDateTime::fromSecsSinceEpoch(qint64(shownTimestamp_)).toString(tr("MM/dd/yyyy hh:mm:ss")));
}

void CameraTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && ui_) {
        ui_->retranslate();
        // The time shown takes the new language's pattern now, not with the
        // next second.
        showCaptureTime();
    }
    QWidget::changeEvent(event);
}

bool CameraTile::isRecording() const {
    // No recorder yet means no recording.
    return recording_ && recording_->isRecording();
}

void CameraTile::toggleRecording() {
    if (isRecording()) {
        stopRecording("stopped by the user");
        return;
    }
    if (tileState() != TileState::Playing) return;  // nothing to record yet
    if (rangeSave_) return;                         // the range save has the stream's clip input
    // One recorder is created on first use and reused for every later clip; its signals are
    // connected once.
    if (!recording_) {
        recording_ = new TileRecording(camera_, this);
        connect(recording_, &TileRecording::lengthChanged, this, [this](qint64 ms) {
            if (ui_) ui_->setRecordingLength(ms);
        });
        connect(recording_, &TileRecording::failed, this, &CameraTile::onClipFailed);
        connect(recording_, &TileRecording::finished, this, &CameraTile::onClipFinished);
    }
    const QString directory = snapshotDirectory_.isEmpty() ? ClientUtility::snapshotDirectory() : snapshotDirectory_;
    // The view shows recording only when the start succeeded; a failed start arrives through
    // onClipFailed.
    if (recording_->start(directory) && ui_) ui_->setRecording(true);
}

void CameraTile::stopRecording(const char* reason) {
    // A no-op when nothing records, so every path that ends the picture can call it; the reason
    // goes to the log.
    if (!isRecording()) return;
    qInfo("camera %s: clip ends (%s)", qUtf8Printable(did_), reason);
    recording_->stop();
    if (ui_) ui_->setRecording(false);
}

void CameraTile::onClipFailed(int code, const QString& directory) {
    // The button is reset before the notice so that it never shows a clip that has ended.
    if (ui_) ui_->setRecording(false);
    if (!ui_) return;
    const QString folder = QDir::toNativeSeparators(directory);
    switch (code) {
        case ClipError::DiskFull: ui_->showNotice(tr("Recording stopped: the disk is full")); break;
        case ClipError::CodecChanged:
            ui_->showNotice(tr("Recording stopped: the camera changed its video format; the clip so far is kept"));
            break;
        case ClipError::CannotCreate:
            ui_->showNotice(tr("Recording not started: no file can be written in %1").arg(folder));
            break;
        default: ui_->showNotice(tr("Recording stopped: the clip could not be written")); break;
    }
}

void CameraTile::onClipFinished(const QString& path, qint64 lengthMs, int code) {
    // An empty clip reports an empty path; its notice appears only when no failure had already
    // explained it.
    if (lengthMs <= 0) {
        if (ui_ && code == ClipError::None) ui_->showNotice(tr("Nothing recorded: no picture came in time"));
        emit clipSaved(QString());
        return;
    }
    // A failure has had its own notice; the part before it is kept.
    if (ui_ && code == ClipError::None)
        ui_->showNotice(tr("Clip saved to %1").arg(QDir::toNativeSeparators(path)), false);
    emit clipSaved(path);
}
