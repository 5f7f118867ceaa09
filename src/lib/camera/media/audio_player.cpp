/*
 * Plays one session's live sound. start() and stop() are called from the caller's thread, while
 * the device and decode thread are built and torn down on a private worker QThread that the player
 * is moved onto. Status goes from Ready to Starting to Started to Stopping and back to Ready, and
 * mutex_ guards device_ and decodeThread_ between the threads.
 */
#include "camera/media/audio_player.h"

#include "camera/media/audio_decode_thread.h"
#include "camera/media/audio_device.h"
#include "camera/media/audio_frame.h"

#include <QThread>

AudioPlayer::AudioPlayer(const QString& cameraId, const QByteArray& key, int sampleRate, std::shared_ptr<ClipTap> clip)
    : sampleRate_(sampleRate), worker_(new QThread), key_(key), cameraId_(cameraId), clipTap_(std::move(clip)) {
    worker_->setObjectName(QStringLiteral("AudioPlayer"));
    // From here the two connections below are queued, so the start_s and stop_s slots run on the
    // worker thread, not on the emitter's thread.
    moveToThread(worker_);
    connect(this, &AudioPlayer::start_s, this, &AudioPlayer::handleStart);
    connect(this, &AudioPlayer::stop_s, this, &AudioPlayer::handleStop);
}

AudioPlayer::~AudioPlayer() {
    // A running player is stopped first, so the device and decoder are gone before the worker is
    // deleted.
    if (status_.load() == Starting || status_.load() == Started) stop();
    worker_->quit();
    worker_->wait();
    delete worker_;
}

void AudioPlayer::start() {
    if (status_.load() != Ready || worker_->isRunning()) {
        qWarning("cannot start audio again for status not ready!");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_) {
        qWarning("cannot start audio again for audio_device_ created!");
        return;
    }
    // The worker's event loop is what delivers the queued start_s to handleStart.
    worker_->start();
    status_.store(Starting);
    emit start_s();
}

void AudioPlayer::handleStart() {
    std::lock_guard<std::mutex> lock(mutex_);
    const int rate = sampleRate_;
    device_ = new AudioDevice(rate, this);
    decodeThread_ = std::make_shared<AudioDecodeThread>(device_, key_, nullptr, clipTap_, rate);
    decodeThread_->start();
    qInfo("camera %s: audio started at %d Hz", qUtf8Printable(cameraId_), rate);
    int expected = Starting;
    // This moves to Started only if the status is still Starting, so a stop() that already set
    // Stopping is not overwritten.
    status_.compare_exchange_strong(expected, Started);
}

void AudioPlayer::stop() {
    const int now = status_.load();
    if (now != Starting && now != Started) {
        qWarning("cannot stop audio again for not started!");
        return;
    }
    status_.store(Stopping);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (device_)
            device_->abort();
        else
            qWarning("invalid status that audio_device_ is null!");
    }
    // The device is already aborted; handleStop then joins the decoder and deletes the device on
    // the worker thread.
    emit stop_s();
    // This returns once handleStop has called quit on the worker.
    worker_->wait();
    std::lock_guard<std::mutex> lock(mutex_);  // orders the worker's teardown before the next start
    status_.store(Ready);
}

void AudioPlayer::handleStop() {
    std::shared_ptr<AudioDecodeThread> decoder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The decoder is taken out under the lock so that pushFrame finds none from here on; stop
        // and join run outside the lock.
        decoder.swap(decodeThread_);
    }
    if (decoder) {
        decoder->stop();
        decoder->join();
    }
    decoder.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The device is deleted only after the decoder is joined, because the decoder was made
        // with it.
        delete device_;
        device_ = nullptr;
    }
    qInfo("camera %s: audio stopped", qUtf8Printable(cameraId_));
    worker_->quit();
}

bool AudioPlayer::isActive() const {
    const int now = status_.load();
    return now == Starting || now == Started;
}

void AudioPlayer::pushFrame(AudioFrame* frame) {
    // The frame is deleted on every return below unless it is handed on.
    std::unique_ptr<AudioFrame> owned(frame);
    std::shared_ptr<AudioDecodeThread> decoder;
    if (status_.load() == Started) {
        std::lock_guard<std::mutex> lock(mutex_);
        decoder = decodeThread_;
    }
    if (!decoder) {
        qWarning("ignore frame for decode thread not created yet.");
        return;
    }
    decoder->pushFrame(owned.release());
}
