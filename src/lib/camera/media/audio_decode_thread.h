#pragma once

#include "camera/media/audio_frame.h"
#include "camera/media/bounded_queue.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

class AudioDevice;
class ClipTap;

// The decode stage of the ThroughTek audio chain: takes queued frames,
// removes the stream cipher, expands A-law and writes PCM into the device.
// Without a session key it ends at its first frame.
class AudioDecodeThread : public QThread {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxFrames = 200;

    // device is not owned and must outlive the thread. clip: where the
    // decoded sound (at sampleRate) also goes while a clip is recorded.
    AudioDecodeThread(AudioDevice* device, const QByteArray& key, QObject* parent = nullptr,
                      std::shared_ptr<ClipTap> clip = nullptr, int sampleRate = 0);
    ~AudioDecodeThread() override;

    // Takes ownership; waits while 200 frames are queued, unless stopped.
    void pushFrame(AudioFrame* frame);
    // Ends the loop, aborts the device and releases every waiter.
    void stop();
    // Waits for run() to return.
    void join();

    std::size_t queuedFrames() const { return frames_.size(); }

protected:
    void run() override;

private:
    AudioDevice* const device_;
    const QByteArray key_;
    const std::shared_ptr<ClipTap> clip_;
    const int sampleRate_;
    BoundedQueue<std::unique_ptr<AudioFrame>> frames_{kMaxFrames};
    std::atomic<bool> stopped_{false};
};
