/*
 * Runs a loop on its own thread that reads audio frames from one AV channel and posts each to the
 * sound sink, until a stop is requested or the session ends. stop() only asks the loop to end; the
 * destructor asks, waits for run() to return, and pairs its ThreadSanitizer annotation with the
 * one at the end of run().
 */
#include "camera/drivers/audio_recv_thread.h"

#include "camera/drivers/tutk_frame_header.h"
#include "camera/media/sound_sink.h"
#include "platform/iotc/iotc_api.h"
#include "utils/tsan_annotations.h"

#include <cstring>
#include <memory>
#include <new>

AudioRecvthread::AudioRecvthread(int av_index, SoundSink* sound, QObject* parent)
    : QThread(parent), av_index_(av_index), sound_(sound) {
    setObjectName(QStringLiteral("audio-recv"));
}

AudioRecvthread::~AudioRecvthread() {
    stop();
    wait();
    ULO_TSAN_ACQUIRE(this);
}

void AudioRecvthread::stop() {
    requestInterruption();
    quit();
}

void AudioRecvthread::run() {
    receive();
    ULO_TSAN_RELEASE(this);  // the destructor's wait() ends after this
}

void AudioRecvthread::receive() {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufferSize]);
    if (!buf) {
        qWarning("new audio buffer faild");
        return;
    }
    char header[ULO_AV_FRAME_INFO_SIZE];
    while (!isInterruptionRequested()) {
        unsigned int index = 0;
        std::memset(header, 0, sizeof header);
        const int ret = avRecvAudioData(av_index_, buf.get(), kBufferSize, header, ULO_AV_FRAME_INFO_SIZE, &index);
        if (ret == ULO_AV_ERR_NO_DATA) {
            avWaitAudioData(av_index_, kIdleWaitMs);  // until a frame or the end; a stop within a slice
            continue;
        }
        // A session closed by the remote, a remote timeout or an unusable session ends the thread
        // with failed(); these three cases differ only in their log line.
        if (ret == ULO_AV_ERR_CLOSED_BY_REMOTE) {
            qWarning("[thread_ReceiveAudio] AV_ER_SESSION_CLOSE_BY_REMOTE");
            emit failed(ret);
            return;
        }
        if (ret == ULO_AV_ERR_REMOTE_TIMEOUT) {
            qWarning("[thread_ReceiveAudio] AV_ER_REMOTE_TIMEOUT_DISCONNECT");
            emit failed(ret);
            return;
        }
        if (ret == ULO_IOTC_ERR_INVALID_SID) {
            qWarning("[thread_ReceiveAudio] Session cant be used anymore");
            emit failed(ret);
            return;
        }
        if (ret == ULO_AV_ERR_FRAME_LOST) {
            qWarning("AV_ER_LOSED_THIS_FRAME[%u]", index);
            continue;
        }
        // A non-negative result is the frame length, capped at the buffer size; a frame still in
        // hand when a stop arrives is dropped.
        if (ret >= 0) {
            if (isInterruptionRequested()) return;
            sound_->post(TutkFrameHeader::audio(header, buf.get(), qMin(ret, kBufferSize)));
            continue;
        }
        // Any other error is retried after 20 ms, so an error that persists does not spin the
        // processor.
        qWarning("Other error[%d]!!!", ret);
        msleep(20);
    }
}
