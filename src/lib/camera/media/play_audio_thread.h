#pragma once

#include "camera/media/audio_frame.h"
#include "camera/media/bounded_queue.h"

#include <QAudioFormat>
#include <QThread>

#include <memory>
#include <mutex>

class AudioDevice;
class ClipTap;

// The NESK audio chain: plain frames in, A-law expanded, PCM out of its own
// device. After stop() it plays what is still queued, then ends.
class PlayAudioThread : public QThread {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxFrames = 200;

    // Plays in that format, unchanged, on the default output (or on none:
    // see AudioDevice::Output).
    explicit PlayAudioThread(const QAudioFormat& format, QObject* parent = nullptr, bool withOutput = true);
    // Mono 16-bit at sampleRate, or the output's nearest format.
    explicit PlayAudioThread(int sampleRate, QObject* parent = nullptr);
    ~PlayAudioThread() override;

    // Takes ownership; waits while 200 frames are queued, unless stopped.
    void pushFrame(AudioFrame* frame);
    // Lets the thread end once its queue is empty; releases every waiter.
    void stop();
    // Waits for run() to return.
    void join();

    AudioDevice* device() const { return device_.get(); }

    // Where the decoded sound also goes while a clip is recorded. Before
    // start().
    void setClipTap(std::shared_ptr<ClipTap> clip) { clip_ = std::move(clip); }
    std::size_t queuedFrames() const { return frames_.size(); }

protected:
    void run() override;

private:
    std::unique_ptr<AudioDevice> device_;
    std::shared_ptr<ClipTap> clip_;
    BoundedQueue<std::unique_ptr<AudioFrame>> frames_{kMaxFrames};
};
