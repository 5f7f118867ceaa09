#pragma once

#include "camera/media/bounded_queue.h"
#include "camera/media/byte_rate_meter.h"
#include "camera/media/decode_governor.h"
#include "camera/media/decode_level_board.h"
#include "camera/media/frame_info.h"
#include "camera/media/group_admission.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

struct AVFrame;
class ClipTap;
class EncodedFrame;
class PictureConverter;
class PictureDecoder;

// The video side of one playing camera session. The receive thread removes
// the stream cipher, decodes each frame and converts it once, straight to the
// size the tile shows it at, into an RGB32 image that the GUI thread paints
// as it is; the GUI thread takes the images out. Images cross threads as
// QImage. A picture is never converted larger than the camera sent it: a
// larger (zoomed) surface paints the visible part of the source-sized image.
class VideoBuffer : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxQueued = 10;
    static constexpr double kFairShareFactor = GroupAdmission::kFairShareFactor;
    static constexpr int kFairShareFrames = GroupAdmission::kFairShareFrames;

    // clock: the decode governor's milliseconds (the monotonic clock when
    // empty); board: where the shown streams share their decode levels (the
    // program's when null).
    VideoBuffer(bool h265, const QByteArray& key, QObject* parent = nullptr, DecodeGovernor::Clock clock = {},
                DecodeLevelBoard* board = nullptr);
    ~VideoBuffer() override;

    bool hasKey() const { return !key_.isEmpty(); }
    const QByteArray& key() const { return key_; }
    bool isH265() const { return h265_; }

    // true: whole-frame cipher; false: the per-NAL partial cipher.
    bool isFullEncrypt() const { return fullEncrypt_.load(); }
    void setFullEncrypt(bool full) { fullEncrypt_.store(full); }

    bool isShowVideo() const { return showVideo_.load(); }
    // A hidden stream decodes nothing and leaves the board.
    void setShowVideo(bool show);

    // The stream of the tile the user looks at (full screen or chosen):
    // decoded at its own level, the other streams at least one level below
    // it while it has to leave out anything (see DecodeLevelBoard).
    void setPreferred(bool preferred) { preferred_.store(preferred); }
    bool isPreferred() const { return preferred_.load(); }

    // Removes the partial cipher in place: on success the frame holds only the
    // plain access unit. bigEndian selects big-endian reading of the NAL table.
    bool decryptFrame(EncodedFrame* frame, bool bigEndian);

    // The receive thread's word on each video frame it has taken, before the
    // cipher: whether the frame is to be decoded, given how far behind live
    // the thread is (lagMs: how long it has been busy without finding the
    // network side empty). A thread that falls behind decodes less (see
    // DecodeGovernor): the buffer's decoder leaves out the deblocking, then
    // every second picture is not converted, then unreferenced pictures are
    // not decoded, then groups of pictures are cut short (and every picture
    // decoded is converted again), and at last only key frames are admitted
    // (see GroupAdmission, which holds a stream that is not preferred to its
    // fair share of a group, taken from the board). The level is the highest
    // of its own and those of the other shown streams on the board (see
    // setPreferred); after a frame left out, decoding starts again at a key
    // frame.
    bool admitFrame(bool keyFrame, qint64 lagMs);
    DecodeGovernor::Level decodeLevel() const { return level_.load(); }

    // A stream whose tile is hidden decodes nothing for a while: the decoder
    // and the converter's pictures go back to the system; the next frame
    // decoded (a key frame) opens a fresh decoder. Receive thread only.
    void releaseDecoder();

    // Decodes one access unit and writes the picture's size into the frame;
    // a null image when nothing could be decoded or the picture is one the
    // decode level leaves unshown. show false: decoded for the pictures that
    // refer to it, never converted (a null image). Receive thread only.
    QImage decodeFrame(EncodedFrame* frame, bool show = true);

    // Queues an image, waiting while 10 wait, unless the buffer is stopped.
    void pushFrame(const QImage& image, const FrameInfo& info);

    // The oldest image and its record; a null image, and info untouched, when
    // the queue is empty.
    QImage takeFrame(FrameInfo& info);

    void addBytes(qint32 bytes);
    qint32 bytesPerSecond();

    // Releases a producer waiting in pushFrame for good.
    void stop();

    // The size of the tile's video area in device pixels; the next picture is
    // converted to it (each side at most the source's). 0 x 0, the start,
    // keeps the source size.
    void setVideoFrameSize(int width, int height);

    // Screenshots want the camera's own resolution, not the tile's: the next
    // decoded picture is also converted at its full size and kept until
    // taken. takeFullPicture() returns a null image until then.
    void requestFullPicture() { fullPictureWanted_.store(true); }
    QImage takeFullPicture();

    // The size a picture of srcWidth x srcHeight is converted to for a
    // requested area of width x height.
    static QSize outputSize(int srcWidth, int srcHeight, int width, int height);

    // How many scaling contexts the buffer has made so far.
    int converterBuilds() const;

    // Where the stream's plain access units go while a clip is recorded
    // (nowhere when null). Set before the play starts.
    void setClipTap(std::shared_ptr<ClipTap> tap) { clipTap_ = std::move(tap); }
    ClipTap* clipTap() const { return clipTap_.get(); }

private:
    // The picture converted for the tile (and for a screenshot when one is
    // wanted); a null image when the level leaves it unshown.
    QImage showPicture(const AVFrame* picture, DecodeGovernor::Level level);

    const QByteArray key_;
    std::atomic<bool> fullEncrypt_{false};
    const bool h265_;
    std::unique_ptr<PictureDecoder> decoder_;
    std::unique_ptr<PictureConverter> converter_;
    std::unique_ptr<PictureConverter> fullConverter_;  // screenshots only, made on first use
    std::atomic<bool> fullPictureWanted_{false};
    std::mutex fullPictureMutex_;
    QImage fullPicture_;        // guarded by fullPictureMutex_
    AVFrame* picture_;          // receive thread only
    DecodeGovernor governor_;   // receive thread only
    GroupAdmission admission_;  // receive thread only
    DecodeLevelBoard* const board_;
    bool restartAtKey_ = false;  // the decoder starts anew at the admitted key frame (receive thread)
    std::atomic<DecodeGovernor::Level> level_{DecodeGovernor::Level::Full};
    unsigned decodedPictures_ = 0;  // receive thread only

    std::mutex sizeMutex_;
    int requestedWidth_ = 0;
    int requestedHeight_ = 0;

    std::shared_ptr<ClipTap> clipTap_;

    BoundedQueue<std::pair<QImage, FrameInfo>> frames_{kMaxQueued};
    std::atomic<bool> showVideo_{true};
    std::atomic<bool> preferred_{false};
    ByteRateMeter rate_;
};
