#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

// The side of a clip recording that the stream's threads post into: plain
// access units as they arrive and decoded sound. Posting never blocks and
// never fails loudly: while no recording runs, or when the writer is too far
// behind, a post is dropped. Held through a shared pointer, so a receive
// thread may keep posting after the recorder that made it is gone.
class ClipInput {
public:
    ClipInput() = default;
    // Closes the file of a recording that was never taken up.
    ~ClipInput();
    ClipInput(const ClipInput&) = delete;
    ClipInput& operator=(const ClipInput&) = delete;

    // Whether a recording takes posts now; cheap, for skipping copies.
    bool isOpen() const;

    // One plain Annex B access unit (H.264, or H.265 when h265). timeUs: its
    // capture time in microseconds, on a clock shared with postAudio.
    void postVideo(const char* data, int size, bool keyFrame, bool h265, qint64 timeUs);

    // Signed 16-bit mono PCM at sampleRate; timeUs: when its first sample was
    // captured, on the video's clock.
    void postAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs);

    // Whether an Annex B access unit starts a picture that decodes on its own
    // (an IDR picture; H.265: any random access picture), read from its NAL
    // unit headers: for streams whose frame header does not say so.
    static bool isKeyFrame(const char* data, int size, bool h265);

private:
    friend class ClipRecorder;
    friend struct ClipInputProbe;  // the tests' view of the queue

    struct Item {
        enum class Kind { Open, Video, Audio, Close };
        Kind kind = Kind::Video;
        QByteArray bytes;  // Video: the access unit; Audio: PCM; Open: the path (UTF-8)
        int fd = -1;       // Open: the file to write, owned by whoever holds the item
        bool keyFrame = false;
        bool h265 = false;
        // Video: frames were dropped just before this one (the queue was
        // full); the picture goes on at the next key frame from here.
        bool afterDrop = false;
        int rate = 0;  // Audio and Open: sample rate
        qint64 timeUs = 0;
    };
    static constexpr std::size_t kMaxQueuedBytes = 64u << 20;

    // Begins taking posts, after an Open item that carries fd (owned by the
    // queue from here on; path for log lines).
    void open(int fd, const QString& path, int audioRate);
    // Stops taking posts, after a Close item.
    void close();
    // Stops everything: posts are dropped and take() returns false at once
    // when the queue is empty.
    void shutdown();
    // Waits for the next item; false after shutdown with nothing left.
    bool take(Item& item);
    void post(Item item);

    mutable std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::deque<Item> items_;
    std::size_t queuedBytes_ = 0;
    bool open_ = false;
    bool shutdown_ = false;
    bool videoDropped_ = false;  // a frame was dropped since the last one queued
};
