#pragma once

#include "camera/media/frame_pace.h"
#include "camera/media/received_video_frame.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class EncodedFrame;
class VideoBuffer;

// Where both drivers hand their video frames: waits for a key frame, removes
// the cipher, keeps the frames of a hidden tile, lets the video buffer's
// governor decide what is decoded, and decodes and queues the picture. While
// a clip is recorded
// (the buffer's clip tap) every plain frame goes to it as it comes, whether
// shown, hidden or left out by the governor.
//
// Not thread-safe: each driver feeds it from one thread at a time (its
// receive thread, or its library's callbacks under the driver's media lock).
class FrameSink {
public:
    // The most a hidden tile's kept frames take; a longer group of pictures
    // is let go and the tile shown again waits for the next key frame.
    static constexpr std::size_t kMaxHiddenBytes = 1 << 20;
    // While a tile shown again decodes its kept frames, it gets the group's
    // key frame at once and then a picture at most this often.
    static constexpr qint64 kCatchUpPictureMs = 100;

    enum class Outcome {
        Queued,   // decoded, converted and queued for the tile
        Dropped,  // left out: no buffer, waiting for a key frame, hidden, a bad cipher, the governor, nothing decoded
        Failed,   // out of memory: the session has to end
    };

    using Clock = std::function<qint64()>;

    // clock: steady milliseconds (FrameStats::nowMs when empty).
    explicit FrameSink(Clock clock = {});

    // A new play into buffer (null: none, every frame is dropped). The sink
    // waits for a key frame again and forgets the frames it kept.
    void attach(VideoBuffer* buffer);
    VideoBuffer* buffer() const { return buffer_; }

    // The driver found the network side empty at nowMs: frames taken later
    // arrived after it, so they are at most that far behind live (and,
    // numbered, as far as the camera's pace says; see FramePace).
    void markCaughtUp(qint64 nowMs) { caughtUpMs_ = nowMs; }

    Outcome video(const ReceivedVideoFrame& frame);

private:
    struct Kept {
        QByteArray bytes;
        ReceivedVideoFrame record;  // data and size describe bytes when replayed
    };

    void keepHidden(const ReceivedVideoFrame& frame);
    void forgetHidden();
    // The frame without its cipher; null, with *failure set, when that fails.
    std::unique_ptr<EncodedFrame> plainFrame(const ReceivedVideoFrame& frame, Outcome* failure);
    enum class Show {
        No,       // decoded for the pictures after it
        CatchUp,  // a kept frame shown on the way to live, with its own arrival
        Live,     // shown; the arrival is as far before it was taken as it is behind live
    };
    // Removes the cipher (unless plain is given), decodes and, unless
    // Show::No, queues the picture; a live one lagMs behind live.
    Outcome decode(const ReceivedVideoFrame& frame, Show show, std::unique_ptr<EncodedFrame> plain = nullptr,
                   qint64 lagMs = 0);
    // Decodes the frames kept while hidden; false when memory ran out.
    bool catchUp();

    const Clock clock_;
    VideoBuffer* buffer_ = nullptr;
    bool waitKeyFrame_ = true;
    qint64 caughtUpMs_ = 0;
    FramePace pace_;
    // The frames since the last key frame while the tile is hidden.
    std::vector<Kept> hidden_;
    std::size_t hiddenBytes_ = 0;
};
