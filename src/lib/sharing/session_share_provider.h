#pragma once

#include "camera/session/play_status.h"
#include "sharing/share_failure_policy.h"
#include "sharing/share_provider.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AbstractCameraSession;
class ShareInput;

// Shares the account's camera sessions: at the server's request it plays a
// camera's session at HD or SD, without decoding, and hands the session's
// plain streams to the share's input; the input is described from the first
// key frame (its codec) and the camera's sound format. A camera that is
// offline, asleep (unless waking is allowed) or protected by a pin code it
// has no code for is refused with the reason; a failing play is played again
// by the tiles' rules (ShareFailurePolicy). Lives on the sessions' (GUI)
// thread; the server's calls are posted there and never wait.
class SessionShareProvider : public QObject, public ShareProvider {
    Q_OBJECT
public:
    // The session of a device id, null for none; called on this thread.
    using Finder = std::function<AbstractCameraSession*(const QString& deviceId)>;
    // The pin code to play a protected camera with; empty for none.
    using PinSource = std::function<QString(const QString& deviceId)>;

    explicit SessionShareProvider(Finder find, QObject* parent = nullptr);
    ~SessionShareProvider() override;

    void setWakeAllowed(bool allowed) { wake_ = allowed; }
    void setPinSource(PinSource pins) { pins_ = std::move(pins); }
    // Whether a camera's session is played at that quality by someone else
    // (a tile) when a share opens: the share then only taps it, and neither
    // plays, wakes, retries nor stops it.
    using InUse = std::function<bool(const QString& deviceId, ShareQuality quality)>;
    void setInUse(InUse inUse) { inUse_ = std::move(inUse); }

    // ShareProvider, any thread.
    void openShare(const QString& deviceId, ShareQuality quality, std::shared_ptr<ShareInput> input) override;
    void closeShare(const QString& deviceId, ShareQuality quality) override;

    // The cameras shared now (this thread).
    int openShares() const { return shares_.size(); }
    // Stops every share's play.
    void closeAll();

private:
    class Tap;
    struct Share {
        QPointer<AbstractCameraSession> session;
        ShareQuality quality = ShareQuality::Hd;
        std::shared_ptr<ShareInput> input;
        std::shared_ptr<Tap> tap;
        int retryBudget = ShareFailurePolicy::kRetryBudget;
        bool playing = false;   // a play was asked for and has not failed
        bool borrowed = false;  // played by someone else: only tapped
        QList<QMetaObject::Connection> connections;
    };

    void open(const QString& deviceId, ShareQuality quality, const std::shared_ptr<ShareInput>& input);
    void close(const QString& deviceId, ShareQuality quality);
    void play(const QString& deviceId, Share* share);
    void onPlayed(const QString& deviceId, PlayStatus status);
    void onFailed(const QString& deviceId, int code);
    void onPowerOn(const QString& deviceId);
    void onOnlineAgain(const QString& deviceId);
    void stopped(const QString& deviceId);  // the camera went offline or asleep
    // Refuses the share (a described one only stops) and stops its play.
    void refuse(const QString& deviceId, Share* share, ShareRefusal why);
    void release(Share* share);

    Finder find_;
    PinSource pins_;
    InUse inUse_;
    bool wake_ = false;
    QHash<QString, Share*> shares_;  // by device id: a session plays one quality
};
