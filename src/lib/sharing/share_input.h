#pragma once

#include "camera/media/media_tap.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstElement GstElement;

// Why a camera's stream cannot be shared now.
enum class ShareRefusal { None, Offline, Asleep, PinProtected, Failed };

// The side of one shared stream that the camera's threads post into: plain
// Annex B access units and PCM sound, as a ClipInput takes them. Posting never
// blocks: each reader pipeline attached here has a bounded queue (its appsrc);
// a post that does not fit is dropped, and that pipeline's picture goes on at
// the next key frame. Held through a shared pointer by the server and the
// provider alike, and added to a camera session as one of its taps.
class ShareInput : public MediaTap {
public:
    struct Format {
        bool h265 = false;
        int audioRate = 0;  // 0: no sound
        ShareRefusal refusal = ShareRefusal::None;
    };

    explicit ShareInput(std::size_t maxQueuedVideoBytes = 8u << 20);
    ~ShareInput() override;
    ShareInput(const ShareInput&) = delete;
    ShareInput& operator=(const ShareInput&) = delete;

    // The provider: what the stream carries (audioRate 0 for a camera without
    // sound), once, before or with the first frames; or why there is none.
    void describe(bool h265, int audioRate);
    void refuse(ShareRefusal why);

    // One plain Annex B access unit; timeUs: its capture time in
    // microseconds, on a clock shared with postAudio.
    void postVideo(const char* data, int size, bool keyFrame, bool h265, qint64 timeUs) override;
    // Signed 16-bit mono PCM at sampleRate; timeUs: when its first sample was
    // captured.
    void postAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs) override;

    // The server: waits up to timeoutMs for describe() or refuse(); false on
    // timeout.
    bool waitForFormat(int timeoutMs, Format* format) const;
    // Feeds a reader pipeline's appsrc elements (audio may be null) from the
    // next key frame on, until detach().
    void attach(GstElement* video, GstElement* audio);
    void detach(GstElement* video);

    // Video frames dropped because a pipeline's queue was full.
    qint64 droppedFrames() const;

private:
    struct Timeline;
    struct Sink {
        GstElement* video = nullptr;
        GstElement* audio = nullptr;
        bool waitKey = true;  // dropping until the next key frame
        qint64 firstUs = -1;  // capture time of the first frame fed
        qint64 lastVideoUs = -1;
    };
    // Buffers carry their capture time until they leave the appsrc, where
    // it becomes the pipeline's running time.
    static void stampOnLeaving(GstElement* source, const std::shared_ptr<Timeline>& timeline);

    const std::size_t maxVideoBytes_;
    mutable std::mutex mutex_;
    mutable std::condition_variable described_;
    Format format_;
    bool known_ = false;
    std::vector<Sink> sinks_;
    qint64 dropped_ = 0;
};
