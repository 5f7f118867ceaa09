#pragma once

#include "camera/session/abstract_camera_session.h"

#include <QImage>
#include <QList>
#include <QQueue>
#include <QSize>
#include <QStringList>

#include <memory>

// A camera session that records what the tile asks of it and answers from
// fields the test sets; the test emits the session's signals itself. The
// tile's tests and the window's use it alike: it starts no thread and talks
// to no camera.
class FakeTileCamera : public AbstractCameraSession {
    Q_OBJECT
public:
    struct PlayCall {
        int quality;
        bool audio;
        QString pin;
    };

    QString did_ = QStringLiteral("1045823301");
    QString name_ = QStringLiteral("Front door");
    bool online_ = true;
    bool powerOn_ = true;
    bool pin_ = false;
    bool motor_ = false;
    QString room_;
    bool shared_ = false;

    QList<PlayCall> plays;
    QList<int> qualities;
    QList<QSize> frameSizes;
    QList<bool> shown;
    QList<bool> preferred;
    int stops = 0;
    int powerChecks = 0;
    int audioRequests = 0;
    QList<int> motor;
    bool timelineFlag = false;
    QQueue<QImage> frames;
    QList<bool> speedAsked;
    int speed = 0;
    std::shared_ptr<ClipInput> clip;  // where the tile wants the stream recorded
    FrameInfo frameInfo;              // the record handed out with every picture (its time stamp aside)
    StreamDetails details;

    QString did() const override { return did_; }
    QString name() const override { return name_; }
    bool isOnline() const override { return online_; }
    bool isPowerOn() const override { return powerOn_; }
    bool isPincodeEnabled() const override { return pin_; }
    bool supportsMotor() const override { return motor_; }
    bool isNewGeneration() const override { return false; }
    QString roomName() const override { return room_; }
    bool isShared() const override { return shared_; }
    // Whether the tile last asked for its pictures to be decoded (they are
    // until it says otherwise).
    bool showsVideo() const { return shown.isEmpty() || shown.last(); }

    void play(VideoQuality quality, bool audio, const QString& pin) override {
        plays << PlayCall{toInt(quality), audio, pin};
    }
    void stopPlay() override { ++stops; }
    void playAudio() override { ++audioRequests; }
    void stopAudio(bool) override {}
    void setVideoQuality(VideoQuality quality) override { qualities << toInt(quality); }
    void setVideoFrameSize(int w, int h) override { frameSizes << QSize(w, h); }
    void showVideo(bool show) override { shown << show; }
    void setPreferred(bool p) override { preferred << p; }
    void sleep() override {}
    void wakeUp() override {}
    void checkPowerOnce() override { ++powerChecks; }
    void controlMotor(int direction) override { motor << direction; }
    void setPlayTime(int, int, int) override {}
    void setStartTimelineAfterPlay(bool start) override { timelineFlag = start; }
    void setClipInput(std::shared_ptr<ClipInput> input) override { clip = std::move(input); }
    StreamDetails streamDetails() override { return details; }
    QImage getCurrentFrame(FrameInfo* info, bool wantSpeed, int* s) override {
        speedAsked << wantSpeed;
        if (s) *s = wantSpeed ? speed : 0;
        if (frames.isEmpty()) return QImage();
        if (info) {
            *info = frameInfo;
            info->timestamp = 1700000000;
        }
        return frames.dequeue();
    }
};
