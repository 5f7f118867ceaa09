#pragma once

#include "camera/cloud/camera_passport.h"
#include "camera/cloud/vyot_camera_stat.h"
#include "camera/drivers/driver_owner.h"
#include "camera/drivers/record_file_header.h"
#include "camera/media/frame_info.h"
#include "camera/session/abstract_camera_session.h"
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
// client's own worker thread, where the handle functions talk to the cloud, the
// device API and the P2P driver, all of which block.
class CameraSession : public AbstractCameraSession, public DriverOwner {
    Q_OBJECT
public:
    explicit CameraSession(const VyotCameraStat& dev_info);
    ~CameraSession() override;

    // GUI-thread operations.
    void play(VideoQuality quality, bool open_audio, const QString& pincode) override;
    void stopPlay() override;
    void playAudio() override;
    void stopAudio(bool notify) override;
    void setPlayTime(int startTime, int offsetTime, int endTime) override;
    void setClipInput(std::shared_ptr<ClipInput> input) override;
    void addMediaTap(std::shared_ptr<MediaTap> tap) override;
    void removeMediaTap(const std::shared_ptr<MediaTap>& tap) override;
    void controlMotor(int direction) override;
    void setVideoQuality(VideoQuality quality) override;
    void setVideoFrameSize(int width, int height) override;
    void showVideo(bool show) override;
    // Whether the tile last asked for its pictures to be decoded.
    bool showsVideo() const;
    void setPreferred(bool preferred) override;
    void sleep() override;
    void checkPowerOnce() override;
    void setInfo(const VyotCameraStat& dev_info);
    void destroy();
    void wakeUp() override;
    void startRDT();

    void setStartTimelineAfterPlay(bool start) override { start_rdt_after_play_.store(start); }
    QImage getCurrentFrame(FrameInfo* info, bool want_speed, int* speed) override;
    void requestFullPicture() override;
    QImage takeFullPicture() override;
    // The camera's sound format for its model and profile.
    int audioSampleRate() const override;
    // The codec the decoder of the play under way was made for, the P2P
    // family and how the driver reached the camera.
    StreamDetails streamDetails() override;

    void setRoom(const QString& room_name, const QString& room_icon);
    bool supportsMotor() const override;

    // DriverOwner.
    CameraPassport currentPassport() const override;
    QString model() const override { return model_; }
    QString did() const override { return did_; }
    std::shared_ptr<ClipTap> clipTap() const override { return clip_tap_; }
    bool getDeviceProfile(DeviceProfile* out) const override;

    ConnectStatus status() const { return status_.load(); }
    QString name() const override;
    QString fwVersion() const { return fw_version_; }
    bool isOnline() const override { return is_online_.load(); }
    bool isPincodeEnabled() const override { return pincode_enabled_.load(); }
    bool isPowerOn() const override { return power_on_.load(); }
    bool isShared() const override { return is_shared_; }
    QString roomName() const override;
    QString roomIcon() const override;
    bool usesNesk() const { return nesk_; }
    bool isNewGeneration() const override { return nesk_; }

    // The tile's signals are AbstractCameraSession's.
signals:
    void netSpeedUpdated(int speed);
    void destroyed();

public slots:
    void onInteruptByError(int err);

private slots:
    void onWorkThreadStarted();
    void onWorkThreadStopped();

private:
    // Runs request on the worker thread, after the requests posted before it.
    // Posted to this object, a request follows it when handleDestroy hands it
    // back to the GUI thread, and is dropped there (wound()).
    template <typename Request>
    void post(Request&& request) {
        QMetaObject::invokeMethod(this, std::forward<Request>(request), Qt::QueuedConnection);
    }

    // Worker thread.
    void handlePlay(VideoQuality quality, bool open_audio, const QString& pincode);
    void handleStopPlay();
    void handlePlayAudio();
    void handleStopAudio(bool notify);
    void handleSetPlayTime(int startTime, int offsetTime, int endTime);
    void handleControlMotor(int direction);
    void handleSetVideoQuality(VideoQuality quality);
    void handleSleep();
    void handleCheckPowerOnce();
    void handleSetInfo(const VyotCameraStat& dev_info);
    void handleDestroy();
    void handleStartRDT();
    void handleWakeUp();

    void doStopPlay(const char* reason);
    void handleError(int err, const char* at);
    bool needsConnected(const char* what) const;
    // Sets s unless the client is being destroyed, which no later request
    // may undo; false when it was.
    bool setStatusUnlessDestroying(ConnectStatus s);
    // Whether a play in progress was stopped or destroyed meanwhile (logged).
    bool playCancelled(const char* after) const;
    bool wound() const;

    mutable std::mutex mutex_;  // the video buffer and its settings below
    std::atomic<ConnectStatus> status_{ConnectStatus::Disconnected};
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
    // Set by handleDestroy; read by the handle functions, which run on the worker
    // thread before the destroy and on the GUI thread after it, never both.
    std::atomic<bool> wound_down_{false};
};
