/*
 * Decouples the drivers from playback: post() only puts frames on a bounded queue, and a worker
 * thread made in start() pops them and deciphers each one that is in the audio cipher layout. It
 * then expands the G.711 data to PCM, feeds the clip tap and the optional PCM tap, and writes to
 * the AudioDevice. playing_ is the gate all threads share: start() sets it only after the device,
 * queue and thread exist. stop() clears it first, so posts are dropped, then stops the queue,
 * aborts the device, waits for the worker and deletes both.
 */
#include "camera/media/sound_sink.h"

#include "camera/media/clip_tap.h"
#include "camera/media/g711.h"
#include "camera/media/stream_cipher.h"
#include "utils/tsan_annotations.h"

#include <QThread>

#include <utility>

SoundSink::SoundSink(const QString& cameraId, const SoundFormat& format, const QByteArray& key,
                     std::shared_ptr<ClipTap> clip, AudioDevice::Output output)
    : cameraId_(cameraId), format_(format), key_(key), clip_(std::move(clip)), output_(output) {}

QAudioFormat SoundSink::outputFormat(const SoundFormat& format) {
    return AudioDevice::pcmFormat(format.sampleRate, format.sampleSize, format.channelCount);
}

// Stops only while playing, so destroying a sink that was never started or was already stopped
// neither warns nor waits.
SoundSink::~SoundSink() {
    if (playing_.load()) stop();
}

bool SoundSink::start() {
    // thread_ is cleared only at the end of stop(), so a start() is refused until the previous
    // play has been torn down completely.
    if (playing_.load() || thread_) {
        qWarning("cannot start audio again for status not ready!");
        return false;
    }
    // The output starts here, before the worker, so that a stop right after
    // this always finds it started and cuts it off.
    device_ = std::make_unique<AudioDevice>(outputFormat(format_), nullptr, output_);
    if (!device_->start()) qWarning("audio output not started, decoding goes on without sound");
    // The queue may have been stopped by the previous stop() or by run() on a missing key; it is
    // restarted before the new worker pops from it.
    frames_.restart();
    // Both once-only warnings are reset, so each play warns at most once about a full queue and
    // once about a mismatched rate.
    fullLogged_.store(false);
    rateLogged_ = false;
    thread_ = QThread::create([this] { run(); });
    thread_->setObjectName(QStringLiteral("SoundSink"));
    // Qt's hand-over to the new thread is invisible to ThreadSanitizer: the
    // state set above is published to run() here.
    ULO_TSAN_RELEASE(this);
    // Set before the thread runs, so frames posted right away are queued and wait for the worker
    // instead of being dropped.
    playing_.store(true);
    thread_->start();
    qInfo("camera %s: audio started at %d Hz", qUtf8Printable(cameraId_), format_.sampleRate);
    return true;
}

void SoundSink::stop() {
    // The exchange lets only one caller get past while playing_ is true; a repeated stop() only
    // warns.
    if (!playing_.exchange(false)) {
        qWarning("cannot stop audio again for not started!");
        return;
    }
    frames_.stop();
    device_->abort();  // a write into a stalled output returns; later ones are ignored
    thread_->wait();
    ULO_TSAN_ACQUIRE(this);  // everything run() did happened before its end
    // The thread is deleted only after wait() has returned, and the device only after that,
    // because run() still calls device_->stop() on its way out.
    delete thread_;
    thread_ = nullptr;
    device_.reset();
    qInfo("camera %s: audio stopped", qUtf8Printable(cameraId_));
}

void SoundSink::post(AudioFrame frame) {
    if (!playing_.load()) {
        qWarning("ignore frame for decode thread not created yet.");
        return;
    }
    // offer() never blocks; it fails on a full queue and on a stopped one, and only the full case
    // is logged.
    if (frames_.offer(std::move(frame))) return;
    // The exchange lets a single poster log the drop, even when several threads find the queue
    // full at once.
    if (!frames_.isStopped() && !fullLogged_.exchange(true))
        qWarning("camera %s: %d sound frames wait to be played, later ones are dropped", qUtf8Printable(cameraId_),
                 int(kMaxFrames));
}

void SoundSink::setPcmTap(PcmTap tap) {
    // The wrapper is built outside the lock, and an empty function becomes a null pointer, which
    // clears the tap.
    std::shared_ptr<const PcmTap> next = tap ? std::make_shared<const PcmTap>(std::move(tap)) : nullptr;
    std::lock_guard<std::mutex> lock(tapMutex_);
    pcmTap_ = std::move(next);
    // Lets play() skip the mutex entirely while no tap is set.
    hasPcmTap_.store(pcmTap_ != nullptr);
}

void SoundSink::run() {
    ULO_TSAN_ACQUIRE(this);
    AudioFrame frame;
    while (frames_.pop(frame)) {
        if (!play(frame)) {
            // Stopping the queue on a missing key makes every later offer() fail, so posts are
            // dropped until stop().
            frames_.stop();
            break;
        }
    }
    device_->stop();
    ULO_TSAN_RELEASE(this);  // stop()'s wait() ends after this
}

bool SoundSink::play(const AudioFrame& frame) {
    QByteArray payload = frame.data;
    // Only frames marked with the audio cipher are deciphered; decryptAudio returns frames under
    // 24 bytes unchanged, with no nonce removed.
    if (frame.cipher == AudioFrame::Cipher::Audio) {
        if (key_.isEmpty()) {
            qWarning("no stream key, audio decoding ends");
            return false;
        }
        payload = StreamCipher::decryptAudio(payload, key_);
    }
    // A frame announcing another rate is still played at the sink's rate; the mismatch is logged
    // once per play.
    if (frame.sampleRate > 0 && frame.sampleRate != format_.sampleRate && !rateLogged_) {
        rateLogged_ = true;
        qWarning("camera %s: sound frames of %d Hz played at %d Hz", qUtf8Printable(cameraId_), frame.sampleRate,
                 format_.sampleRate);
    }
    const QByteArray pcm = G711::decodeAudio(frame.codec, payload);
    if (clip_) clip_->audio(pcm, format_.sampleRate, frame.timestamp);
    if (hasPcmTap_.load()) {
        std::shared_ptr<const PcmTap> tap;
        {
            std::lock_guard<std::mutex> lock(tapMutex_);
            // The pointer is copied under the lock and the tap is called outside it, so
            // setPcmTap() can replace the tap while the old one runs; the copy keeps the old tap
            // alive until the call returns.
            tap = pcmTap_;
        }
        if (tap) (*tap)(pcm, format_.sampleRate, frame.timestamp);
    }
    device_->write(pcm);
    return true;
}
