#include "camera/media/audio_decode_thread.h"

#include "camera/media/audio_device.h"
#include "camera/media/g711.h"
#include "camera/media/stream_cipher.h"

AudioDecodeThread::AudioDecodeThread(AudioDevice* device, const QByteArray& key, QObject* parent)
    : QThread(parent), device_(device), key_(key) {
    setObjectName(QStringLiteral("AudioDecodeThread"));
    std::lock_guard<std::mutex> lock(runMutex_);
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
    std::lock_guard<std::mutex> lock(runMutex_);
}

void AudioDecodeThread::run() {
    std::lock_guard<std::mutex> lock(runMutex_);
    if (device_ && !device_->start()) qWarning("audio output not started, decoding goes on without sound");
    while (!isInterruptionRequested()) {
        std::unique_ptr<AudioFrame> frame;
        if (!frames_.pop(frame)) break;
        if (key_.isEmpty()) {
            qWarning("no stream key, audio decoding ends");
            break;
        }
        const QByteArray payload = StreamCipher::decryptAudio(frame->data, key_);
        const QByteArray pcm = G711::decodeAudio(frame->codec(), payload);
        if (!frames_.isStopped() && device_) device_->write(pcm);
    }
    exit(0);
    if (device_) device_->stop();
}
