/*
 * Opens camera sessions for RTSP shares on this object's (GUI) thread. openShare and closeShare
 * only post open and close here. open refuses a busy, unknown, offline, pin-locked or sleeping
 * camera, or makes a Share whose Tap is added to the session, then plays it or wakes the camera.
 * Session signals drive what follows: played resets the retry budget, failed consults
 * ShareFailurePolicy, and power or online changes replay the share or mark it stopped. close and
 * closeAll disconnect each Share, remove its tap and stop plays the share started.
 */
#include "sharing/session_share_provider.h"

#include "camera/media/media_tap.h"
#include "camera/session/abstract_camera_session.h"
#include "camera/session/play_status.h"
#include "sharing/share_input.h"

#include <atomic>
#include <utility>

namespace {
const char* qualityName(ShareQuality q) {
    return q == ShareQuality::Sd ? "SD" : "HD";
}
}  // namespace

// Between a session and a share's input: describes the input at the first
// key frame, with the codec it is in, then passes everything on.
class SessionShareProvider::Tap : public MediaTap {
public:
    // A borrowed play is given an audio rate of 0.
    Tap(std::shared_ptr<ShareInput> input, int audioRate) : input_(std::move(input)), audioRate_(audioRate) {}

    void postVideo(const char* data, int size, bool keyFrame, bool h265, qint64 timeUs) override {
        // Frames before the first key frame are dropped. That frame describes the input once, with
        // its codec and the tap's audio rate.
        if (!described_.load()) {
            if (!keyFrame) return;
            input_->describe(h265, audioRate_);
            described_.store(true);
        }
        input_->postVideo(data, size, keyFrame, h265, timeUs);
    }
    void postAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs) override {
        // Sound is dropped until the picture has described the input.
        if (described_.load()) input_->postAudio(pcm, sampleRate, timeUs);
    }
    bool described() const { return described_.load(); }

private:
    const std::shared_ptr<ShareInput> input_;
    const int audioRate_;
    std::atomic<bool> described_{false};
};

SessionShareProvider::SessionShareProvider(Finder find, QObject* parent) : QObject(parent), find_(std::move(find)) {}

SessionShareProvider::~SessionShareProvider() {
    closeAll();
}

void SessionShareProvider::openShare(const QString& deviceId, ShareQuality quality, std::shared_ptr<ShareInput> input) {
    // Queued even when called on this thread, so open always runs later from the event loop. The
    // lambda's copy keeps the input alive until then.
    QMetaObject::invokeMethod(
        this, [this, deviceId, quality, input] { open(deviceId, quality, input); }, Qt::QueuedConnection);
}

void SessionShareProvider::closeShare(const QString& deviceId, ShareQuality quality) {
    QMetaObject::invokeMethod(
        this, [this, deviceId, quality] { close(deviceId, quality); }, Qt::QueuedConnection);
}

void SessionShareProvider::open(const QString& deviceId, ShareQuality quality,
                                const std::shared_ptr<ShareInput>& input) {
    const QByteArray didText = deviceId.toUtf8();
    const char* const did = didText.constData();
    // shares_ is keyed by device id, so a second request for the camera is refused as Failed, at
    // either quality.
    if (shares_.contains(deviceId)) {
        // One session plays one quality; the other one waits for it to close.
        qWarning("share %s: %s asked while %s is shared", did, qualityName(quality),
                 qualityName(shares_.value(deviceId)->quality));
        input->refuse(ShareRefusal::Failed);
        return;
    }
    AbstractCameraSession* session = find_ ? find_(deviceId) : nullptr;
    if (!session) {
        qWarning("share %s: no such camera", did);
        input->refuse(ShareRefusal::Failed);
        return;
    }
    // A pin is asked for only when the camera has pin protection and a pin source is set.
    const QString pin = session->isPincodeEnabled() && pins_ ? pins_(deviceId) : QString();
    // A play under way (a tile's) is shared as it is, pin code and all.
    const bool borrowed = inUse_ && inUse_(deviceId, quality);
    ShareRefusal refusal = ShareRefusal::None;
    if (borrowed) {
        refusal = ShareRefusal::None;
    } else if (!session->isOnline()) {
        refusal = ShareRefusal::Offline;
    } else if (session->isPincodeEnabled() && pin.isEmpty()) {
        refusal = ShareRefusal::PinProtected;
    } else if (!session->isPowerOn() && !wake_) {
        refusal = ShareRefusal::Asleep;
    }
    if (refusal != ShareRefusal::None) {
        qInfo("share %s: %s refused (%d)", did, qualityName(quality), int(refusal));
        input->refuse(refusal);
        return;
    }

    // The Share is owned by shares_ and deleted only in release.
    auto* share = new Share;
    share->session = session;
    share->quality = quality;
    share->input = input;
    // A play under way may be without sound (a tile's sound is off until
    // asked for): its share is the picture alone.
    share->tap = std::make_shared<Tap>(input, borrowed ? 0 : session->audioSampleRate());
    shares_.insert(deviceId, share);
    // Each handler looks its share up again by device id, so a signal after close finds nothing.
    // The connections are kept for release.
    share->connections << connect(session, &AbstractCameraSession::played, this,
                                  [this, deviceId](PlayStatus s) { onPlayed(deviceId, s); });
    share->connections << connect(session, &AbstractCameraSession::failed, this,
                                  [this, deviceId](int code) { onFailed(deviceId, code); });
    // A camera found offline or asleep ends its play with that news, not
    // with a failure: the share plays again when it is back.
    share->connections << connect(session, &AbstractCameraSession::powerStateChanged, this,
                                  [this, deviceId](bool on) { on ? onPowerOn(deviceId) : stopped(deviceId); });
    share->connections << connect(session, &AbstractCameraSession::onlineStateChanged, this,
                                  [this, deviceId](bool on) { on ? onOnlineAgain(deviceId) : stopped(deviceId); });
    if (borrowed) {
        share->borrowed = true;
        share->playing = true;
        // A borrowed share leaves the session's video display alone and never asks for a play.
        session->addMediaTap(share->tap);
        qInfo("share %s: tapping the %s play under way", did, qualityName(quality));
        return;
    }
    // Nothing is decoded for a share: the plain frames go to the tap.
    session->showVideo(false);
    session->addMediaTap(share->tap);
    qInfo("share %s: opening %s", did, qualityName(quality));
    if (!session->isPowerOn()) {
        qInfo("share %s: waking the camera up", did);
        // The play starts from onPowerOn when the session reports power on.
        session->wakeUp();
        return;
    }
    play(deviceId, share);
}

void SessionShareProvider::play(const QString& deviceId, Share* share) {
    Q_UNUSED(deviceId)
    if (!share->session || share->borrowed) return;
    share->playing = true;
    const VideoQuality quality = share->quality == ShareQuality::Sd ? VideoQuality::SD : VideoQuality::HD;
    // The pin is read again at each play, so a pin stored meanwhile is used on a retry.
    const QString pin = share->session->isPincodeEnabled() && pins_ ? pins_(deviceId) : QString();
    share->session->play(quality, true, pin);
}

void SessionShareProvider::onPlayed(const QString& deviceId, PlayStatus status) {
    Share* share = shares_.value(deviceId);
    if (!share || status != PlayStatus::Playing) return;
    // Only a Playing status refills the retry budget.
    share->retryBudget = ShareFailurePolicy::kRetryBudget;
    qInfo("share %s: playing", qUtf8Printable(deviceId));
}

void SessionShareProvider::onFailed(const QString& deviceId, int code) {
    Share* share = shares_.value(deviceId);
    if (!share || !share->session || share->borrowed) return;
    share->playing = false;
    ShareFailurePolicy::Facts facts;
    facts.online = share->session->isOnline();
    facts.powerOn = share->session->isPowerOn();
    facts.wakeAllowed = wake_;
    facts.retryBudget = share->retryBudget;
    // The policy returns the new budget and at most one course: refuse, wake or retry.
    const ShareFailurePolicy::Decision d = ShareFailurePolicy::decide(code, facts);
    share->retryBudget = d.retryBudget;
    qWarning("share %s: play failed (%d)", qUtf8Printable(deviceId), code);
    if (d.refusal != ShareRefusal::None) {
        refuse(deviceId, share, d.refusal);
    } else if (d.wake) {
        share->session->wakeUp();
    } else if (d.retry) {
        play(deviceId, share);
    }
}

void SessionShareProvider::stopped(const QString& deviceId) {
    // Clearing playing lets onPowerOn or onOnlineAgain play the share again.
    if (Share* share = shares_.value(deviceId)) share->playing = false;
}

void SessionShareProvider::onPowerOn(const QString& deviceId) {
    Share* share = shares_.value(deviceId);
    // A share already asked to play is not asked twice.
    if (!share || share->playing) return;
    play(deviceId, share);
}

void SessionShareProvider::onOnlineAgain(const QString& deviceId) {
    // A described stream whose camera went offline goes on when it is back.
    Share* share = shares_.value(deviceId);
    // Only a described share is replayed here, and each return costs one from the budget. With a
    // budget of 0 the play goes ahead and leaves -1, which blocks the next one.
    if (!share || share->playing || !share->tap->described() || share->retryBudget < 0) return;
    --share->retryBudget;
    play(deviceId, share);
}

void SessionShareProvider::refuse(const QString& deviceId, Share* share, ShareRefusal why) {
    qInfo("share %s: %s refused (%d)", qUtf8Printable(deviceId), qualityName(share->quality), int(why));
    // A stream already described has readers: it stops, and the share stays
    // until the server closes it (the camera may come back meanwhile).
    share->input->refuse(why);
    if (share->session && !share->borrowed) share->session->stopPlay();
}

void SessionShareProvider::close(const QString& deviceId, ShareQuality quality) {
    Share* share = shares_.value(deviceId);
    // A close for the other quality is ignored, so closing a refused second request leaves the
    // live share alone.
    if (!share || share->quality != quality) return;
    shares_.remove(deviceId);
    qInfo("share %s: closing %s", qUtf8Printable(deviceId), qualityName(quality));
    release(share);
}

void SessionShareProvider::release(Share* share) {
    // Signals are disconnected before the tap is removed and the play stopped. A borrowed play
    // keeps running.
    for (const QMetaObject::Connection& c : share->connections) disconnect(c);
    if (share->session) {
        share->session->removeMediaTap(share->tap);
        if (!share->borrowed) share->session->stopPlay();
    }
    delete share;
}

void SessionShareProvider::closeAll() {
    // shares_ is emptied first, so any lookup by device id during the releases finds nothing.
    const QHash<QString, Share*> shares = std::exchange(shares_, {});
    for (Share* share : shares) release(share);
}
