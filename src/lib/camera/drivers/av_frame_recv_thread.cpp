/*
 * Runs the receive loop of one AV channel on a thread of lowered priority, reading each frame
 * together with its header. Audio frames add to the video buffer's byte count and go to the sound
 * sink when one is active. Video frames go to the frame sink, using the buffer's cipher mode.
 * failed() reports a channel that closed, timed out, or had no video for too long, and a frame the
 * sink could not take; it stays silent when a stop came first.
 */
#include "camera/drivers/av_frame_recv_thread.h"

#include "camera/drivers/tutk_frame_header.h"
#include "camera/drivers/tutk_timings.h"
#include "camera/media/frame_stats.h"
#include "camera/media/sound_sink.h"
#include "camera/media/video_buffer.h"
#include "platform/iotc/iotc_api.h"
#include "utils/thread_priority.h"
#include "utils/tsan_annotations.h"

#include <QElapsedTimer>

#include <cstring>
#include <memory>
#include <new>

// The header buffer is sized by the frame-header helper but filled by the library, so the two
// sizes must agree.
static_assert(TutkFrameHeader::kBytes == ULO_AV_FRAME_INFO_SIZE, "the library's frame header");

AvframeRecvThread::AvframeRecvThread(int av_index, VideoBuffer* buffer, SoundSink* sound, QObject* parent)
    : QThread(parent), video_buffer_(buffer), av_index_(av_index), sound_(sound) {
    setObjectName(QStringLiteral("video-recv"));
}

AvframeRecvThread::~AvframeRecvThread() {
    stop();
    wait();
    ULO_TSAN_ACQUIRE(this);
}

void AvframeRecvThread::stop() {
    requestInterruption();
    quit();
}

void AvframeRecvThread::run() {
    // Decoding yields to the GUI thread when the processor is short.
    ThreadPriority::lowerCurrentThread(ThreadPriority::kDecodeNice);
    receive();
    ULO_TSAN_RELEASE(this);  // the destructor's wait() ends after this
}

void AvframeRecvThread::receive() {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufferSize]);
    if (!buf) {
        qWarning("new buf failed.");
        emit failed(ULO_AV_ERR_ALLOC);
        return;
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    int code = 0;
    char header[TutkFrameHeader::kBytes];
    // The sink is tied to the buffer on the receive thread itself, because only this thread uses
    // it.
    sink_.attach(video_buffer_);

    while (!isInterruptionRequested()) {
        int actual = 0, expected = 0, infoSize = 0;
        unsigned int index = 0;
        std::memset(header, 0, sizeof header);
        const int ret = avRecvFrameData2(av_index_, buf.get(), kBufferSize, &actual, &expected, header,
                                         TutkFrameHeader::kBytes, &infoSize, &index);
        // A stop that arrives during the read drops whatever was read.
        if (isInterruptionRequested()) break;
        if (ret == ULO_AV_ERR_NO_DATA) {
            // The stopwatch restarts on each data frame, so this measures the time since the last
            // frame, not since the start.
            if (stopwatch.elapsed() > TutkTimings::noVideoTimeoutMs().load()) {
                qWarning("%d seconds passed and quit loop", int(stopwatch.elapsed() / 1000));
                code = ULO_AV_ERR_TIMEOUT;
                break;
            }
            // Sleeps until the library has the next frame (or the channel
            // ends), in slices that let a stop through. The library had
            // nothing: a frame taken later without waiting arrived after now.
            avWaitFrameData(av_index_, kIdleWaitMs);
            sink_.markCaughtUp(FrameStats::nowMs());
            continue;
        }
        // A zero result also lands here and is retried like other errors; only a closed, timed-out
        // or invalid session ends the loop.
        if (ret <= 0) {
            qWarning("avRecvFrameData2 failed:%d", ret);
            if (ret == ULO_AV_ERR_CLOSED_BY_REMOTE || ret == ULO_AV_ERR_REMOTE_TIMEOUT ||
                ret == ULO_IOTC_ERR_INVALID_SID) {
                qWarning("stop reading video frame:%d", ret);
                code = ret;
                break;
            }
            continue;
        }
        const int len = qMin(ret, kBufferSize);
        const qint64 receivedMs = FrameStats::nowMs();
        stopwatch.restart();

        if (TutkFrameHeader::isAudio(header)) {
            video_buffer_->addBytes(len);
            if (sound_ && sound_->isActive()) sound_->post(TutkFrameHeader::audio(header, buf.get(), len));
            continue;
        }
        // The buffer decides per frame whether the whole frame or only part of it is enciphered.
        const auto cipher =
            video_buffer_->isFullEncrypt() ? ReceivedVideoFrame::Cipher::Whole : ReceivedVideoFrame::Cipher::Partial;
        ReceivedVideoFrame frame = TutkFrameHeader::video(header, buf.get(), len, receivedMs, cipher);
        frame.index = index;
        // A sink failure ends the loop with the allocation error code.
        if (sink_.video(frame) == FrameSink::Outcome::Failed) {
            code = ULO_AV_ERR_ALLOC;
            break;
        }
    }
    // A loop that ended because of stop() reports nothing.
    if (code != 0 && !isInterruptionRequested()) emit failed(code);
}
