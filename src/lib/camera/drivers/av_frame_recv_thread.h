#pragma once

#include "camera/media/ulo_video_frame.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

class AudioPlayer;
class VideoBuffer;

// Pulls every frame of a session's AV channel: video is deciphered, decoded
// and queued in the video buffer; audio frames on the video channel go to the
// audio player. The thread decodes below the program's other threads'
// priority, and tells the video buffer how far behind live it is so that it
// decodes less when the processor is short.
class AvframeRecvThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kBufferSize = 1048576;
    static constexpr unsigned kIdleWaitMs = 50;  // longest wait for a frame before looking at a stop
    // The most a hidden tile's kept frames take; a longer group of pictures
    // is let go and the tile shown again waits for the next key frame.
    static constexpr std::size_t kMaxHiddenBytes = 1 << 20;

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
    // Keeps a frame that came while the tile was hidden (see receive()).
    void keepHidden(const char* data, int len, const char* header, bool keyFrame);
    // Removes the cipher, decodes and, when show, queues the picture; false
    // (with the code) when the session must end.
    bool decodeVideo(const char* data, int len, const char* header, bool show, qint64 receivedMs, int* code);

private:
    std::atomic<bool> capture_requested_{false};
    std::mutex capture_mutex_;
    ULOVideoFrame captured_frame_;  // guarded by capture_mutex_
    VideoBuffer* video_buffer_;
    const int av_index_;
    AudioPlayer* audio_player_;
    // The frames since the last key frame while the tile is hidden, each the
    // 28-byte header followed by the frame; receive thread only.
    std::vector<QByteArray> hiddenGop_;
    std::size_t hiddenBytes_ = 0;
};
