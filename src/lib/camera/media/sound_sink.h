#pragma once

#include "camera/media/audio_device.h"
#include "camera/media/audio_frame.h"
#include "camera/media/bounded_queue.h"
#include "utils/sound_format.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class ClipTap;
class QThread;

// Where both drivers hand their sound frames: one worker on a thread of its
// own ("SoundSink") removes the cipher, expands G.711 to 16-bit PCM, plays it
// through an AudioDevice and hands it to the clip being recorded, all in the
// camera's sound format (soundFormat()). Drivers post from any thread,
// foreign library threads included; a post never waits: a frame that finds
// 200 queued, or the sink not playing, is dropped.
//
// start() and stop() come from one thread at a time (the session's).
class SoundSink {
public:
    static constexpr std::size_t kMaxFrames = 200;

    // Called on the sink's thread with each frame's PCM (signed 16-bit at
    // sampleRate, in the camera's channel count) and its capture time (the
    // camera's, seconds since 1970-01-01 UTC).
    using PcmTap = std::function<void(const QByteArray& pcm, int sampleRate, quint32 captureTime)>;

    // key: the session's stream key for frames in the audio cipher layout
    // (without one the sink stops decoding at the first such frame). clip:
    // where the decoded sound also goes while a clip is recorded. output:
    // Output::None plays into a device no sound card reads (tests).
    SoundSink(const QString& cameraId, const SoundFormat& format, const QByteArray& key = QByteArray(),
              std::shared_ptr<ClipTap> clip = nullptr, AudioDevice::Output output = AudioDevice::Output::Platform);
    ~SoundSink();
    SoundSink(const SoundSink&) = delete;
    SoundSink& operator=(const SoundSink&) = delete;

    // Starts the output and the worker; false when already playing.
    bool start();
    // Drops posts from here on, cuts the output off and ends the worker once
    // it has handed what is still queued to the taps. Never waits for a
    // stalled output.
    void stop();
    bool isActive() const { return playing_.load(); }

    // Any thread: queues the frame for the worker; never waits.
    void post(AudioFrame frame);

    // Any thread: the second tap of the decoded sound (empty: none). An unset
    // tap costs the worker one atomic load per frame.
    void setPcmTap(PcmTap tap);

    const SoundFormat& format() const { return format_; }
    // What the output plays: format as 16-bit (or its sample size) PCM.
    static QAudioFormat outputFormat(const SoundFormat& format);
    // The output while playing, else null (made at start, gone at stop).
    AudioDevice* device() const { return device_.get(); }
    std::size_t queuedFrames() const { return frames_.size(); }

private:
    void run();
    // Deciphers, decodes, taps and plays one frame; false when the sink has to
    // stop decoding (no stream key).
    bool play(const AudioFrame& frame);

    const QString cameraId_;
    const SoundFormat format_;
    const QByteArray key_;
    const std::shared_ptr<ClipTap> clip_;
    const AudioDevice::Output output_;
    std::unique_ptr<AudioDevice> device_;  // written by start() and stop() only
    BoundedQueue<AudioFrame> frames_{kMaxFrames};
    QThread* thread_ = nullptr;  // while playing; owned
    std::atomic<bool> playing_{false};
    std::atomic<bool> fullLogged_{false};  // a frame was dropped on a full queue in this play
    bool rateLogged_ = false;              // the worker's
    std::atomic<bool> hasPcmTap_{false};
    std::mutex tapMutex_;
    std::shared_ptr<const PcmTap> pcmTap_;  // guarded by tapMutex_
};
