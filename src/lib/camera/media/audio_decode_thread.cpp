#include "camera/media/audio_decode_thread.h"

#include "camera/media/audio_device.h"
#include "camera/media/clip_tap.h"
#include "camera/media/g711.h"
#include "camera/media/stream_cipher.h"
#include "utils/tsan_annotations.h"

AudioDecodeThread::AudioDecodeThread(AudioDevice* device, const QByteArray& key, QObject* parent,
                                     std::shared_ptr<ClipTap> clip, int sampleRate)
    : QThread(parent), device_(device), key_(key), clip_(std::move(clip)), sampleRate_(sampleRate) {
    setObjectName(QStringLiteral("AudioDecodeThread"));
    // run() starts after this (QThread::start); Qt's hand-over is invisible
    // to ThreadSanitizer, so the construction is published to run() here.
    ULO_TSAN_RELEASE(this);
}

AudioDecodeThread::~AudioDecodeThread() {
    // The device may be gone once the thread was stopped.
    if (!stopped_.load()) stop();
    join();
}

void AudioDecodeThread::pushFrame(AudioFrame* frame) {
    if (frame) frames_.push(std::unique_ptr<AudioFrame>(frame));
}

void AudioDecodeThread::stop() {
    stopped_.store(true);
    requestInterruption();
    exit(0);
    if (device_) device_->abort();
    frames_.stop();
}

void AudioDecodeThread::join() {
    wait();
    ULO_TSAN_ACQUIRE(this);  // everything run() did happened before its end
}

void AudioDecodeThread::run() {
    ULO_TSAN_ACQUIRE(this);
    if (device_ && !device_->start()) qWarning("audio output not started, decoding goes on without sound");
    while (!isInterruptionRequested()) {
        std::unique_ptr<AudioFrame> frame;
        if (!frames_.pop(frame)) break;
        if (key_.isEmpty()) {
            qWarning("no stream key, audio decoding ends");
            break;
        }
        const QByteArray payload = StreamCipher::decryptAudio(frame->data, key_);
        const QByteArray pcm = G711::decodeAudio(frame->codec, payload);
        if (clip_) clip_->audio(pcm, sampleRate_, frame->timestamp);
        if (!frames_.isStopped() && device_) device_->write(pcm);
    }
    exit(0);
    if (device_) device_->stop();
    ULO_TSAN_RELEASE(this);  // join()'s wait() ends after this
}
