#pragma once

#include "camera/media/clip_error.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

// Writes one clip: a fragmented MP4 (an empty movie box first, then a
// fragment at each key frame and at least every second), so that a file cut
// off by a kill or a full disk plays up to its last whole fragment. The video
// is stored as it arrives (Annex B access units, converted by the muxer to
// the MP4 layout) with the parameter sets of the first key frame as its
// codec record; the sound (signed 16-bit mono PCM) is encoded with FFmpeg's
// own AAC encoder. Picture and sound share one timeline: the posted capture
// times, rebased to the first key frame; frames strictly rising, gaps in the
// sound filled with silence, so that it stays with the picture.
//
// Cameras stamp their frames in whole seconds: the frames that share a
// capture time are held until a later time comes and then spread evenly
// over the time between (the first second's frames end where the next
// second begins). A jump of the capture clock either way (a clock set anew,
// a pause in a recording played back, a clock standing still), told by the
// picture or the sound, whichever comes first, is left out of the clip:
// the timeline is rebased so that both go on from where the clip is, and
// the frames at their last pace. Silence never reaches further than
// kMaxGapUs past the clip, and is made a second at a time.
//
// Every call returns 0 or a ClipError code (after a log line); after an error
// the writer is closed and every further call returns that code. One thread
// at a time.
class ClipWriter {
public:
    ClipWriter() = default;
    ~ClipWriter();
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // Writes the clip through fd, a file opened for writing by the caller;
    // the writer owns it from here on and closes it, also when opening
    // fails (fd < 0 fails with CannotCreate). path only names the clip in
    // log lines. The streams are set up at the first key frame. audioRate:
    // the sample rate of the sound track.
    int open(int fd, const QString& path, int audioRate);

    // One Annex B access unit. Frames before the first key frame that
    // carries the parameter sets are dropped, as are frames after a skip()
    // until the next key frame. A frame of the other codec than the clip's
    // closes the clip as it is and returns CodecChanged.
    int writeVideo(const QByteArray& unit, bool keyFrame, bool h265, qint64 timeUs);

    static constexpr qint64 kMaxGapUs = 2000000;
    // Frames sharing one capture time held at most; more go out at the last
    // pace (a capture clock that stands still).
    static constexpr std::size_t kMaxHeldFrames = 150;

    // PCM samples at sampleRate (sound at another rate than the track's is
    // dropped, with one log line); timeUs: capture time of the first sample.
    int writeAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs);

    // Frames were lost on the way: the video goes on at the next key frame.
    void skip() { waitKeyFrame_ = true; }

    // Writes the rest of the sound and the end of the file and closes it.
    // Closing a writer that never saw a key frame leaves an empty movie.
    int close();

    bool isOpen() const { return format_ != nullptr; }
    bool hasVideo() const { return video_ != nullptr; }
    // The length of the video written, in microseconds.
    qint64 lengthUs() const { return lengthUs_; }
    int error() const { return error_; }

private:
    struct Held {
        QByteArray unit;
        bool keyFrame;
    };

    int putVideo(const QByteArray& unit, bool keyFrame, bool h265, qint64 timeUs);
    int putAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs);
    // Where a capture time falls in the clip (microseconds), rebasing the
    // timeline when the camera's clock jumped. video: told by the picture.
    qint64 place(qint64 timeUs, bool video);
    // The last pace of the frames.
    qint64 pace() const;
    // Where the sound track is, in clip microseconds.
    qint64 soundEndUs() const;
    int startStreams(const char* data, int size, bool h265);
    // Writes frames, spacingUs apart from startUs on, and lets them go.
    int writeFrames(std::vector<Held>& frames, qint64 startUs, qint64 spacingUs);
    // Writes every frame held, at the last pace.
    int flushHeld();
    int openEncoder();
    int padSilenceTo(qint64 sample);
    int queueSamples(const int16_t* samples, qint64 count);
    int encodeQueued(bool flush);
    int writePacket(AVPacket* packet);
    int fail(int code, const char* what, int averror);
    // Flushes and frees the output and closes the descriptor: 0 or an AVERROR.
    int closeOutput();
    void release();

    int fd_ = -1;
    AVIOContext* output_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVStream* video_ = nullptr;
    AVStream* audio_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    QString path_;
    int audioRate_ = 0;
    bool h265_ = false;
    bool waitKeyFrame_ = true;
    bool rateWarned_ = false;
    bool headerWritten_ = false;
    int error_ = ClipError::None;

    qint64 base_ = 0;  // the capture time at clip time 0
    // The timeline before the clock's last jump: for picture or sound that
    // still carries the old clock.
    qint64 previousBase_ = 0;
    bool hasPreviousBase_ = false;
    std::vector<Held> held_;  // frames of one capture time, not yet written
    qint64 heldUs_ = 0;       // their time, in clip microseconds
    bool firstRun_ = true;    // nothing written yet
    // The first capture time's frames when several: the recording began
    // inside that second, so they are its end, at the next second's pace.
    std::vector<Held> first_;
    qint64 firstEndUs_ = 0;
    qint64 spacingUs_ = 0;      // the last pace of the frames
    qint64 lastVideoPts_ = -1;  // in the video stream's time base
    qint64 lengthUs_ = 0;
    std::vector<float> pending_;  // sound not yet encoded
    qint64 samplesQueued_ = 0;    // samples queued for the encoder so far (the track's position)
    qint64 samplesEncoded_ = 0;
};
