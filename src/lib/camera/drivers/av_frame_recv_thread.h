#pragma once

#include "camera/media/ulo_video_frame.h"

#include <QThread>

#include <atomic>
#include <mutex>

class AudioPlayer;
class VideoBuffer;

// Pulls every frame of a session's AV channel: video is deciphered, decoded
// and queued in the video buffer; audio frames on the video channel go to the
// audio player.
class AvframeRecvThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kBufferSize = 1048576;
    static constexpr unsigned kIdleWaitMs = 50;  // longest wait for a frame before looking at a stop

    AvframeRecvThread(int av_index, VideoBuffer* buffer, AudioPlayer* player, QObject* parent = nullptr);
    ~AvframeRecvThread() override;

    void stop();
    // The last key frame captured on request, and the request.
    ULOVideoFrame currentVideoFrame();
    void requestCurrentVideoFrame() { capture_requested_.store(true); }

signals:
    void failed(int err_code);
    void signalGetCurrentVideoFrameAsync(ULOVideoFrame vf);

protected:
    void run() override;

private:
    void receive();

private:
    std::atomic<bool> capture_requested_{false};
    std::mutex capture_mutex_;
    ULOVideoFrame captured_frame_;  // guarded by capture_mutex_
    VideoBuffer* video_buffer_;
    const int av_index_;
    AudioPlayer* audio_player_;
};
