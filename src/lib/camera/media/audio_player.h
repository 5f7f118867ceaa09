#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class AudioDecodeThread;
class AudioDevice;
class ClipTap;
class QThread;
struct AudioFrame;

// Live sound of one ThroughTek session: frames from the receive threads go
// through an AudioDecodeThread into an AudioDevice. The player runs on a
// worker thread of its own, where the device and decode thread are made and
// torn down.
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    enum Status { Starting = 0, Started = 1, Stopping = 2, Ready = 3 };

    // sampleRate: the camera's (see soundFormat()); the sound is played and
    // posted to a clip at it. clip: where the decoded sound also goes while a
    // clip is recorded.
    AudioPlayer(const QString& cameraId, const QByteArray& key, int sampleRate,
                std::shared_ptr<ClipTap> clip = nullptr);
    ~AudioPlayer() override;

    // Ready -> Starting; the decode thread comes up on the worker thread.
    void start();
    // Starting or Started -> Stopping -> Ready; returns once torn down.
    void stop();
    bool isActive() const;
    int status() const { return status_.load(); }

    // Takes ownership of the frame in every case; a frame that arrives while
    // the decode thread does not run is dropped.
    void pushFrame(AudioFrame* frame);

signals:
    void start_s();
    void stop_s();

private slots:
    void handleStart();
    void handleStop();

private:
    const int sampleRate_;
    std::mutex mutex_;
    AudioDevice* device_ = nullptr;
    QThread* worker_ = nullptr;
    std::shared_ptr<AudioDecodeThread> decodeThread_;
    const QByteArray key_;
    std::atomic<int> status_{Ready};
    const QString cameraId_;
    const std::shared_ptr<ClipTap> clipTap_;
};
