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
        if (waitKeyFrame && flags != 0) waitKeyFrame = false;
        if (!video_buffer_->hasKey()) continue;
        if (!video_buffer_->isShowVideo()) {
            // Hidden: nothing is decoded, but the frames since the last key
            // frame are kept, so that the tile shown again gets a live
            // picture at once instead of at the next key frame.
            keepHidden(buf.get(), len, header, flags == 1);
            if (!waitKeyFrame) video_buffer_->releaseDecoder();  // it starts again from a key frame
            waitKeyFrame = true;
            continue;
        }
        if (!hiddenGop_.empty() && flags == 1) {
            hiddenGop_.clear();  // shown again at a key frame: nothing to catch up
            hiddenBytes_ = 0;
        }
        if (!hiddenGop_.empty()) {
            // Shown again: the kept frames catch the decoder up to this one.
            std::vector<QByteArray> kept;
            kept.swap(hiddenGop_);
            hiddenBytes_ = 0;
            for (const QByteArray& k : kept)
                if (!decodeVideo(k.constData() + ULO_AV_FRAME_INFO_SIZE, k.size() - ULO_AV_FRAME_INFO_SIZE,
                                 k.constData(), false, caughtUpMs, &code))
                    break;
            if (code != 0) break;
            waitKeyFrame = false;
            caughtUpMs = FrameStats::nowMs();  // the catching up is no lag behind the camera
        } else if (waitKeyFrame) {
            continue;
        }
        if (!video_buffer_->admitFrame(flags == 1, receivedMs - caughtUpMs)) continue;
        if (!decodeVideo(buf.get(), len, header, true, caughtUpMs, &code)) break;
    }
    if (code != 0 && !isInterruptionRequested()) emit failed(code);
}

void AvframeRecvThread::keepHidden(const char* data, int len, const char* header, bool keyFrame) {
    if (keyFrame) {
        hiddenGop_.clear();
        hiddenBytes_ = 0;
    } else if (hiddenGop_.empty()) {
        return;  // the group began before the tile was hidden, or outgrew the bound
    }
    if (hiddenBytes_ + std::size_t(len) > kMaxHiddenBytes) {
        hiddenGop_.clear();
        hiddenBytes_ = 0;
        return;
    }
    QByteArray frame(header, ULO_AV_FRAME_INFO_SIZE);
    frame.append(data, len);
    hiddenBytes_ += std::size_t(frame.size());
    hiddenGop_.push_back(std::move(frame));
}

bool AvframeRecvThread::decodeVideo(const char* data, int len, const char* header, bool show, qint64 receivedMs,
                                    int* code) {
    EncodedFrame* frame = nullptr;
    if (!video_buffer_->isFullEncrypt()) {
        frame = EncodedFrame::create(data, len, header);
        if (!frame) {
            qWarning("new videoFrame failed.");
            *code = ULO_AV_ERR_ALLOC;
            return false;
        }
        if (!video_buffer_->decryptFrame(frame, false)) {
            delete frame;
            return true;
        }
    } else {
        uint8_t* plain = nullptr;
        int plainLen = 0;
        if (!StreamCipher::decryptWholeFrame(reinterpret_cast<const uint8_t*>(data), len, &plain, &plainLen,
                                             video_buffer_->key(), EncodedFrame::kPadding)) {
            qCritical("decrypted video failed");
            return true;
        }
        frame = EncodedFrame::create(plain, plainLen, header);
        std::free(plain);
        if (!frame) {
            qWarning("new videoFrame failed.");
            *code = ULO_AV_ERR_ALLOC;
            return false;
        }
    }

    const quint8 flags = quint8(header[2]);
    const qint32 width = qFromLittleEndian<quint16>(header + 8);
    const qint32 height = qFromLittleEndian<quint16>(header + 10);
    if (show && flags == 1 && capture_requested_.exchange(false)) {
        const ULOVideoFrame captured(frame->data, frame->size, width, height);
        {
            std::lock_guard<std::mutex> lock(capture_mutex_);
            captured_frame_ = captured;
        }
        emit signalGetCurrentVideoFrameAsync(captured);
    }

    const QImage image = video_buffer_->decodeFrame(frame, show);
    delete frame;
    if (image.isNull()) return true;
    FrameInfo info;
    info.timestamp = qFromLittleEndian<quint32>(header + 20);
    info.flag = (quint8(header[16]) & 1) != 0;
    info.width = width;
    info.height = height;
    info.receivedMs = receivedMs;  // the earliest it can have arrived
    video_buffer_->pushFrame(image, info);
    return true;
}
