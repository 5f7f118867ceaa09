#pragma once

#include "camera/drivers/record_file_header.h"
#include "camera/media/frame_info.h"
#include "camera/session/play_status.h"
#include "camera/session/stream_details.h"
#include "utils/video_quality.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class ClipInput;
class MediaTap;

// One camera session as its tile sees it: the operations called on the GUI
// thread and the progress told back by queued signals. CameraSession is the
// program's session; the tile's tests drive a fake one to reach every state
// without a camera.
class AbstractCameraSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AbstractCameraSession() override;

    virtual QString did() const = 0;
    virtual QString name() const = 0;
    virtual bool isOnline() const = 0;
    virtual bool isPowerOn() const = 0;
    virtual bool isPincodeEnabled() const = 0;
    virtual bool supportsMotor() const = 0;
    // The newer camera generation has its own sleep and failure pictures.
    virtual bool isNewGeneration() const = 0;
    // Where the account keeps the camera: its room (none by default) and
    // whether another account shares it with this one.
    virtual QString roomName() const { return QString(); }
    virtual QString roomIcon() const { return QString(); }
    virtual bool isShared() const { return false; }

    virtual void play(VideoQuality quality, bool open_audio, const QString& pincode) = 0;
    virtual void stopPlay() = 0;
    virtual void playAudio() = 0;
    virtual void stopAudio(bool notify) = 0;
    virtual void setVideoQuality(VideoQuality quality) = 0;
    // The size of the tile's video area in device pixels: the next picture
    // is converted to it.
    virtual void setVideoFrameSize(int width, int height) = 0;
    virtual void showVideo(bool show) = 0;
    // The tile the user looks at (full screen or chosen): its pictures go
    // before the other tiles' when the processor cannot decode them all.
    virtual void setPreferred(bool preferred) { Q_UNUSED(preferred) }
    virtual void sleep() = 0;
    virtual void wakeUp() = 0;
    virtual void checkPowerOnce() = 0;
    virtual void controlMotor(int direction) = 0;
    virtual void setPlayTime(int startTime, int offsetTime, int endTime) = 0;
    // Whether a successful play also opens the timeline channel.
    virtual void setStartTimelineAfterPlay(bool start) = 0;
    // The next decoded image (the tile makes the pixmap); a null image and a
    // speed of 0 when not playing.
    virtual QImage getCurrentFrame(FrameInfo* info, bool want_speed, int* speed) = 0;
    // Screenshots at the camera's resolution: ask, then take it once the next
    // picture was decoded (null until then); a camera that cannot give one
    // leaves the tile's own picture in use.
    virtual void requestFullPicture() {}
    virtual QImage takeFullPicture() { return QImage(); }
    // Clips: the session records what it receives into input (nothing when
    // null), this play and the next; the sound it sends comes at this sample
    // rate.
    virtual void setClipInput(std::shared_ptr<ClipInput> input) { Q_UNUSED(input) }
    // Other takers of the plain streams (sharing, say), any number: each gets
    // what a clip would, from its adding to its removal, over plays.
    virtual void addMediaTap(std::shared_ptr<MediaTap> tap) { Q_UNUSED(tap) }
    virtual void removeMediaTap(const std::shared_ptr<MediaTap>& tap) { Q_UNUSED(tap) }
    virtual int audioSampleRate() const { return 8000; }
    // What the play under way runs on; nothing known by default.
    virtual StreamDetails streamDetails() { return StreamDetails(); }

signals:
    void nameChanged(QString new_name);
    void pincodeEnabled(bool enabled);
    void powerStateChanged(bool is_power_on);
    void onlineStateChanged(bool is_online);
    void played(PlayStatus status);
    void timeLineReady(QVector<RecordFileHeader> vec);
    void audioPlayed();
    void audioStopped();
    // Sound was asked for but no sound output can be opened on this machine.
    void audioUnavailable();
    void playStopped();
    void failed(int err);
};
