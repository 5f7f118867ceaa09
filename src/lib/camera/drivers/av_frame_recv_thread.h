#pragma once

#include "camera/media/frame_sink.h"

#include <QThread>

class SoundSink;
class VideoBuffer;

// Pulls every frame of a session's AV channel: video goes to the frame sink,
// which deciphers, decodes and queues it in the video buffer; audio frames on
// the video channel go to the sound sink. The thread decodes below the
// program's other threads' priority, and tells the sink when it has caught
// up with live so that the buffer decodes less when the processor is short.
class AvframeRecvThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kBufferSize = 1048576;
    static constexpr unsigned kIdleWaitMs = 50;  // longest wait for a frame before looking at a stop

    AvframeRecvThread(int av_index, VideoBuffer* buffer, SoundSink* sound, QObject* parent = nullptr);
    ~AvframeRecvThread() override;

    void stop();

signals:
    void failed(int err_code);

protected:
    void run() override;

private:
    void receive();

    VideoBuffer* video_buffer_;
    const int av_index_;
    SoundSink* sound_;
    FrameSink sink_;  // receive thread only
};
