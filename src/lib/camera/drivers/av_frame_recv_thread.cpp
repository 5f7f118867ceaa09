#include "camera/drivers/av_frame_recv_thread.h"

#include "camera/drivers/tutk_timings.h"
#include "camera/media/audio_frame.h"
#include "camera/media/audio_player.h"
#include "camera/media/encoded_frame.h"
#include "camera/media/frame_info.h"
#include "camera/media/frame_stats.h"
#include "camera/media/stream_cipher.h"
#include "camera/media/video_buffer.h"
#include "platform/iotc/iotc_api.h"
#include "utils/thread_priority.h"
#include "utils/tsan_annotations.h"

#include <QElapsedTimer>
#include <QImage>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

AvframeRecvThread::AvframeRecvThread(int av_index, VideoBuffer* buffer, AudioPlayer* player, QObject* parent)
    : QThread(parent), video_buffer_(buffer), av_index_(av_index), audio_player_(player) {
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

ULOVideoFrame AvframeRecvThread::currentVideoFrame() {
    std::lock_guard<std::mutex> lock(capture_mutex_);
    return captured_frame_;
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
    bool waitKeyFrame = true;
    QElapsedTimer stopwatch;
    stopwatch.start();
    int code = 0;
    char header[ULO_AV_FRAME_INFO_SIZE];
    // The last time the library had nothing for us: a frame taken later
    // without waiting arrived after it, so that it is at most now - caughtUpMs
    // behind live.
    qint64 caughtUpMs = FrameStats::nowMs();

    while (!isInterruptionRequested()) {
        int actual = 0, expected = 0, infoSize = 0;
        unsigned int index = 0;
        std::memset(header, 0, sizeof header);
        const int ret = avRecvFrameData2(av_index_, buf.get(), kBufferSize, &actual, &expected, header,
                                         ULO_AV_FRAME_INFO_SIZE, &infoSize, &index);
        if (isInterruptionRequested()) break;
        if (ret == ULO_AV_ERR_NO_DATA) {
            if (stopwatch.elapsed() > TutkTimings::noVideoTimeoutMs().load()) {
                qWarning("%d seconds passed and quit loop", int(stopwatch.elapsed() / 1000));
                code = ULO_AV_ERR_TIMEOUT;
                break;
            }
            // Sleeps until the library has the next frame (or the channel
            // ends), in slices that let a stop through.
            avWaitFrameData(av_index_, kIdleWaitMs);
            caughtUpMs = FrameStats::nowMs();
            continue;
        }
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
        video_buffer_->addBytes(len);

        const quint16 codec = qFromLittleEndian<quint16>(header);
        if (codec == 136 || codec == 138) {
            if (audio_player_ && audio_player_->isActive())
                audio_player_->pushFrame(new AudioFrame(QByteArray(buf.get(), len), header));
            continue;
        }
        const quint8 flags = quint8(header[2]);
        if (waitKeyFrame) {
            if (flags == 0) continue;
            waitKeyFrame = false;
        }
        if (!video_buffer_->hasKey()) continue;
        if (!video_buffer_->isShowVideo()) {
            waitKeyFrame = true;
            continue;
        }
        if (!video_buffer_->admitFrame(flags == 1, receivedMs - caughtUpMs)) continue;

        EncodedFrame* frame = nullptr;
        if (!video_buffer_->isFullEncrypt()) {
            frame = EncodedFrame::create(buf.get(), len, header);
            if (!frame) {
                qWarning("new videoFrame failed.");
                code = ULO_AV_ERR_ALLOC;
                break;
            }
            if (!video_buffer_->decryptFrame(frame, false)) {
                delete frame;
                continue;
            }
        } else {
            uint8_t* plain = nullptr;
            int plainLen = 0;
            if (!StreamCipher::decryptWholeFrame(reinterpret_cast<const uint8_t*>(buf.get()), len, &plain, &plainLen,
                                                 video_buffer_->key(), EncodedFrame::kPadding)) {
                qCritical("decrypted video failed");
                continue;
            }
            frame = EncodedFrame::create(plain, plainLen, header);
            std::free(plain);
            if (!frame) {
                qWarning("new videoFrame failed.");
                code = ULO_AV_ERR_ALLOC;
                break;
            }
        }

        const qint32 width = qFromLittleEndian<quint16>(header + 8);
        const qint32 height = qFromLittleEndian<quint16>(header + 10);
        if (flags == 1 && capture_requested_.exchange(false)) {
            const ULOVideoFrame captured(frame->data, frame->size, width, height);
            {
                std::lock_guard<std::mutex> lock(capture_mutex_);
                captured_frame_ = captured;
            }
            emit signalGetCurrentVideoFrameAsync(captured);
        }

        const QImage image = video_buffer_->decodeFrame(frame);
        delete frame;
        if (image.isNull()) continue;
        FrameInfo info;
        info.timestamp = qFromLittleEndian<quint32>(header + 20);
        info.flag = (quint8(header[16]) & 1) != 0;
        info.width = width;
        info.height = height;
        info.receivedMs = caughtUpMs;  // the earliest it can have arrived
        video_buffer_->pushFrame(image, info);
    }
    if (code != 0 && !isInterruptionRequested()) emit failed(code);
}
