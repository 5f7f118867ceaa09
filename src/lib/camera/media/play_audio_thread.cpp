#include "camera/media/play_audio_thread.h"

#include "camera/media/audio_device.h"
#include "camera/media/clip_tap.h"
#include "camera/media/g711.h"
#include "utils/tsan_annotations.h"

PlayAudioThread::PlayAudioThread(const QAudioFormat& format, QObject* parent, bool withOutput)
    : QThread(parent),
      device_(
          new AudioDevice(format, nullptr, withOutput ? AudioDevice::Output::Platform : AudioDevice::Output::None)) {
    setObjectName(QStringLiteral("PlayAudioThread"));
    // run() starts after this (QThread::start); Qt's hand-over is invisible
    // to ThreadSanitizer, so the construction is published to run() here.
    ULO_TSAN_RELEASE(this);
}

PlayAudioThread::PlayAudioThread(int sampleRate, QObject* parent)
    : QThread(parent), device_(new AudioDevice(sampleRate)) {
    setObjectName(QStringLiteral("PlayAudioThread"));
    // run() starts after this (QThread::start); Qt's hand-over is invisible
    // to ThreadSanitizer, so the construction is published to run() here.
    ULO_TSAN_RELEASE(this);
}

PlayAudioThread::~PlayAudioThread() {
    requestInterruption();
    stop();
    device_->abort();
    join();
}

void PlayAudioThread::pushFrame(AudioFrame* frame) {
    if (frame) frames_.push(std::unique_ptr<AudioFrame>(frame));
}

void PlayAudioThread::stop() {
    frames_.stop();
}

void PlayAudioThread::join() {
    wait();
    ULO_TSAN_ACQUIRE(this);  // everything run() did happened before its end
}

void PlayAudioThread::run() {
    ULO_TSAN_ACQUIRE(this);
    if (!device_->start()) qWarning("audio output not started, decoding goes on without sound");
    while (!isInterruptionRequested()) {
        std::unique_ptr<AudioFrame> frame;
        if (!frames_.pop(frame)) break;
        const QByteArray pcm = G711::decodeAudio(frame->codec, frame->data);
        if (clip_) clip_->audio(pcm, device_->audioFormat().sampleRate(), frame->timestamp);
        device_->write(pcm);
    }
    device_->stop();
    ULO_TSAN_RELEASE(this);  // join()'s wait() ends after this
}
