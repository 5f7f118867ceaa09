#pragma once

#include "camera/cloud/camera_passport.h"
#include "camera/cloud/vyot_camera_stat.h"
#include "camera/drivers/driver_owner.h"
#include "camera/drivers/record_file_header.h"
#include "camera/media/frame_info.h"
#include "camera/session/play_status.h"
#include "camera/session/stream_details.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

class AbstractDeviceAPI;
class ClipInput;
class ClipTap;
class DeviceClientDriver;
class VideoBuffer;

// The session object of one camera. Public operations are called on the GUI
// thread: they check the status, may change it and queue a request onto the
// client's own worker thread, where the handle slots talk to the cloud, the
// device API and the P2P driver, all of which block.
class ReVovovaClient : public QObject, public DriverOwner {
    Q_OBJECT
public:
    explicit ReVovovaClient(const VyotCameraStat& dev_info);
    ~ReVovovaClient() override;

    // GUI-thread operations.
    void play(int quality, bool open_audio, const QString& pincode);
    void stopPlay();
    void playAudio();
    void stopAudio(bool notify);
    void setPlayTime(int startTime, int offsetTime, int endTime);
    // Records what the session receives into input (nothing when null), this
    // play and the next.
    void setClipInput(std::shared_ptr<ClipInput> input);
    void controlMotor(int direction);
    void setVideoQuality(int quality);
    // The size of the tile's video area in device pixels (GUI thread): the
    // next picture is converted to it.
    void setVideoFrameSize(int width, int height);
    void showVideo(bool show);
    // The tile the user looks at: its stream decodes before the others'.
    void setPreferred(bool preferred);
    void sleep();
    void checkPowerOnce();
    void setInfo(const VyotCameraStat& dev_info);
    void destroy();
    void wakeUp();
    void startRDT();

    // Whether a successful play also opens the timeline channel.
    void setStartTimelineAfterPlay(bool start) { start_rdt_after_play_.store(start); }

    // The next decoded image (the tile makes the pixmap); a null image and a
    // speed of 0 when not playing.
    QImage getCurrentFrame(FrameInfo* info, bool want_speed, int* speed);
    // A picture at the camera's own resolution for a screenshot: ask, then
    // take it once the next picture was decoded (null until then).
    void requestFullPicture();
    QImage takeFullPicture();
    // The codec the decoder of the play under way was made for, the P2P
    // family and how the driver reached the camera.
    StreamDetails streamDetails();

    void setRoom(const QString& room_name, const QString& room_icon);
    bool supportsMotor() const;

    // DriverOwner.
    CameraPassport currentPassport() const override;
    QString model() const override { return model_; }
    QString did() const override { return did_; }
    std::shared_ptr<ClipTap> clipTap() const override { return clip_tap_; }
    bool getDeviceProfile(DeviceProfile* out) const override;

    ConnectStatus status() const { return ConnectStatus(status_.load()); }
    QString name() const;
    QString fwVersion() const { return fw_version_; }
    bool isOnline() const { return is_online_.load(); }
    bool isPincodeEnabled() const { return pincode_enabled_.load(); }
    bool isPowerOn() const { return power_on_.load(); }
    bool isShared() const { return is_shared_; }
    QString roomName() const;
    QString roomIcon() const;
    bool usesNesk() const { return nesk_; }

signals:
    void nameChanged(QString new_name);
    void pincodeEnabled(bool enabled);
    void powerStateChanged(bool is_power_on);
    void onlineStateChanged(bool is_online);
    void played(PlayStatus status);
    void timeLineReady(QVector<RecordFileHeader> vec);
    void netSpeedUpdated(int speed);
    void audioPlayed();
    void audioStopped();
    // Sound was asked for on a machine where no sound output can be opened.
    void audioUnavailable();
    void playStopped();
    void failed(int err);
    void destroyed();

    void stopPlay_s();
    void play_s(int quality, bool open_audio, QString pincode);
    void stopVideo_s(bool notify);
    void setVideoQuality_s(int quality);
    void setPlayTime_s(int startTime, int offsetTime, int endTime);
    void playAudio_s();
    void stopAudio_s(bool notify);
    void startRDT_s();
    void stopRDT_s();
    void destroy_s();
    void controlMotor_s(int direction);
    void sleep_s();
    void showVideo_s(bool show);
    void setPreferred_s(bool preferred);
    void setInfo_s(VyotCameraStat dev_info);
    void checkPowerOnce_s();
    void wakeUp_s();

public slots:
    void onInteruptByError(int err);

private slots:
    void handlePlay(int quality, bool open_audio, const QString& pincode);
    void handleStopPlay();
    void handlePlayAudio();
    void handleStopAudio(bool notify);
    void handleSetPlayTime(int startTime, int offsetTime, int endTime);
    void handleControlMotor(int direction);
    void handleSetVideoQuality(int quality);
    void handleShowVideo(bool show);
    void handleSetPreferred(bool preferred);
    void handleSleep();
    void handleCheckPowerOnce();
    void handleSetInfo(const VyotCameraStat& dev_info);
    void handleDestroy();
    void handleStartRDT();
    void handleWakeUp();
    void onWorkThreadStarted();
    void onWorkThreadStopped();

private:
    void doStopPlay(const char* reason);
    void handleError(int err, const char* at);
    bool needsConnected(const char* what) const;
    // Sets s unless the client is being destroyed, which no later request
    // may undo; false when it was.
    bool setStatusUnlessDestroying(ConnectStatus s);
    // Whether a play in progress was stopped or destroyed meanwhile (logged).
    bool playCancelled(const char* after) const;
    bool wound() const;

    std::mutex mutex_;  // the video buffer and its settings below
    std::atomic<qint32> status_{Disconnected};
    VideoBuffer* video_buffer_ = nullptr;
    int frame_width_ = 0;
    int frame_height_ = 0;
    bool show_video_ = true;
    bool preferred_ = false;
    const std::shared_ptr<ClipTap> clip_tap_;
    QThread* work_thread_ = nullptr;

    const QString model_;
    const QString did_;
    const QString fw_version_;
    mutable std::mutex info_mutex_;  // name and room, written and read on two threads
    QString name_;
    QString room_name_;
    QString room_icon_;
    std::atomic<bool> is_online_;
    std::atomic<bool> pincode_enabled_;
    const bool is_shared_;
    const bool nesk_;
    std::atomic<bool> power_on_{true};

    DeviceClientDriver* driver_ = nullptr;
    AbstractDeviceAPI* device_api_ = nullptr;
    mutable std::mutex passport_mutex_;
    CameraPassport passport_;
    int rdt_retry_count_ = 0;
    // A power check is queued or running. Each may block for as long as the
    // cloud takes; one at a time keeps the tile's periodic checks from piling
    // up in front of the user's requests.
    std::atomic<bool> power_check_queued_{false};
    std::atomic<bool> start_rdt_after_play_{false};
    // Set by handleDestroy; read by the slots, which run on the worker
    // thread before the destroy and on the GUI thread after it, never both.
    std::atomic<bool> wound_down_{false};
};
