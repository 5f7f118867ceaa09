#include "camera/media/clip_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include <QtDebug>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr qint64 kVideoTimeBase = 90000;
// A first or lone frame lasts this long in the file.
constexpr qint64 kDefaultFrameUs = 40000;
// The sound may come this late behind the picture before silence stands in.
constexpr qint64 kSoundLagUs = 1000000;
// Sound later than its place by more than this is put at its own time.
constexpr qint64 kSoundGapUs = 200000;

// The output's buffer: what the muxer collects before one write.
constexpr int kOutputBufferSize = 64 * 1024;

// The clip goes out through the descriptor it was given, never through its
// name: whatever the name points at by now is not touched.
#if defined(FF_API_AVIO_WRITE_NONCONST) && !FF_API_AVIO_WRITE_NONCONST
int writeToFd(void* opaque, const uint8_t* buf, int size) {
#else
int writeToFd(void* opaque, uint8_t* buf, int size) {
#endif
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, std::size_t(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        if (n == 0) return AVERROR(EIO);
        done += int(n);
    }
    return done;
}

int64_t seekFd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// A jump of the camera's clock this large is worth a log line (a clock that
// stands still makes small ones all along).
constexpr qint64 kLoggedJumpUs = 10000000;

// a - b and a + b, held at the ends of the range instead of overflowing
// (capture times are the camera's word, from any year).
qint64 minus(qint64 a, qint64 b) {
    qint64 r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 plus(qint64 a, qint64 b) {
    qint64 r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

bool isDiskFull(int averror) {
    return averror == AVERROR(ENOSPC) || averror == AVERROR(EFBIG)
#ifdef EDQUOT
           || averror == AVERROR(EDQUOT)
#endif
        ;
}

// The NAL unit types of an Annex B access unit, each with its bytes (start
// code excluded).
template <typename Visit>
void forEachNal(const uint8_t* p, int size, Visit visit) {
    int i = 0;
    int start = -1;
    while (i + 2 < size) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (start >= 0) {
                int end = i;
                while (end > start && p[end - 1] == 0) --end;  // the zero of a four-byte start code
                visit(p + start, end - start);
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start >= 0 && start < size) visit(p + start, size - start);
}

bool isParameterSet(const uint8_t* nal, int size, bool h265) {
    if (size < 1) return false;
    if (h265) {
        const int type = (nal[0] >> 1) & 0x3f;
        return type == 32 || type == 33 || type == 34;  // VPS, SPS, PPS
    }
    const int type = nal[0] & 0x1f;
    return type == 7 || type == 8;  // SPS, PPS
}

bool hasSequenceSet(const QByteArray& sets, bool h265) {
    bool found = false;
    forEachNal(reinterpret_cast<const uint8_t*>(sets.constData()), sets.size(), [&](const uint8_t* nal, int n) {
        if (n > 0 && (h265 ? ((nal[0] >> 1) & 0x3f) == 33 : (nal[0] & 0x1f) == 7)) found = true;
    });
    return found;
}

}  // namespace

const char* ClipError::name(int code) {
    switch (code) {
        case None: return "none";
        case CannotCreate: return "cannot create the file";
        case DiskFull: return "disk full";
        case WriteFailed: return "write failed";
        case BadStream: return "video cannot be stored";
        case SoundEncoder: return "sound encoder failed";
        case CodecChanged: return "the camera changed its codec";
        default: return "unknown";
    }
}

ClipWriter::~ClipWriter() {
    if (format_) close();
    release();
}

int ClipWriter::fail(int code, const char* what, int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    qWarning("clip %s: %s: %s (%s)", qUtf8Printable(path_), what, text, ClipError::name(code));
    error_ = code;
    release();
    return code;
}

int ClipWriter::closeOutput() {
    int ret = 0;
    if (output_) {
        avio_flush(output_);
        ret = output_->error;
        av_freep(&output_->buffer);
        avio_context_free(&output_);
    }
    if (format_) format_->pb = nullptr;
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && ret == 0 && errno != EINTR) ret = AVERROR(errno);
        fd_ = -1;
    }
    return ret;
}

void ClipWriter::release() {
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    closeOutput();
    if (format_) {
        avformat_free_context(format_);
        format_ = nullptr;
    }
    video_ = nullptr;
    audio_ = nullptr;
}

int ClipWriter::open(int fd, const QString& path, int audioRate) {
    release();
    fd_ = fd;
    path_ = path;
    audioRate_ = audioRate > 0 ? audioRate : 8000;
    error_ = ClipError::None;
    waitKeyFrame_ = true;
    headerWritten_ = false;
    lastVideoPts_ = -1;
    lengthUs_ = 0;
    base_ = 0;
    previousBase_ = 0;
    hasPreviousBase_ = false;
    held_.clear();
    first_.clear();
    heldUs_ = 0;
    firstEndUs_ = 0;
    firstRun_ = true;
    spacingUs_ = 0;
    pending_.clear();
    samplesQueued_ = 0;
    samplesEncoded_ = 0;
    if (fd_ < 0) return fail(ClipError::CannotCreate, "cannot open", AVERROR(EBADF));
    const QByteArray file = path.toUtf8();
    int ret = avformat_alloc_output_context2(&format_, nullptr, "mp4", file.constData());
    if (ret < 0 || !format_) return fail(ClipError::WriteFailed, "no MP4 muxer", ret);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferSize));
    if (buffer) output_ = avio_alloc_context(buffer, kOutputBufferSize, 1, &fd_, nullptr, writeToFd, seekFd);
    if (!output_) {
        av_free(buffer);
        return fail(ClipError::WriteFailed, "no output", AVERROR(ENOMEM));
    }
    // The descriptor is a plain file, as avio_open would have made it.
    output_->seekable = AVIO_SEEKABLE_NORMAL;
    format_->pb = output_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    packet_ = av_packet_alloc();
    if (!packet_) return fail(ClipError::WriteFailed, "no packet", AVERROR(ENOMEM));
    return ClipError::None;
}

int ClipWriter::startStreams(const char* data, int size, bool h265) {
    QByteArray sets;
    forEachNal(reinterpret_cast<const uint8_t*>(data), size, [&](const uint8_t* nal, int n) {
        if (!isParameterSet(nal, n, h265)) return;
        sets.append("\0\0\0\1", 4);
        sets.append(reinterpret_cast<const char*>(nal), n);
    });
    if (!hasSequenceSet(sets, h265)) return ClipError::None;  // a later key frame may carry them

    // The picture size, as the codec's parser reads it from the parameter sets.
    const AVCodecID codecId = h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    int width = 0;
    int height = 0;
    {
        AVCodecParserContext* parser = av_parser_init(codecId);
        AVCodecContext* context = avcodec_alloc_context3(nullptr);
        if (parser && context) {
            parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
            uint8_t* out = nullptr;
            int outSize = 0;
            av_parser_parse2(parser, context, &out, &outSize, reinterpret_cast<const uint8_t*>(data), size,
                             AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            width = parser->width > 0 ? parser->width : context->width;
            height = parser->height > 0 ? parser->height : context->height;
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
    }
    if (width <= 0 || height <= 0) return fail(ClipError::BadStream, "no picture size in the key frame", 0);

    h265_ = h265;
    video_ = avformat_new_stream(format_, nullptr);
    if (!video_) return fail(ClipError::WriteFailed, "no video stream", AVERROR(ENOMEM));
    AVCodecParameters* par = video_->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = codecId;
    if (h265) par->codec_tag = MKTAG('h', 'v', 'c', '1');  // the tag players expect of H.265 in MP4
    par->width = width;
    par->height = height;
    par->extradata = static_cast<uint8_t*>(av_mallocz(std::size_t(sets.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return fail(ClipError::WriteFailed, "no memory", AVERROR(ENOMEM));
    std::memcpy(par->extradata, sets.constData(), std::size_t(sets.size()));
    par->extradata_size = sets.size();
    video_->time_base = AVRational{1, int(kVideoTimeBase)};

    if (int code = openEncoder()) return code;

    AVDictionary* options = nullptr;
    // delay_moov: the movie box waits for the first fragment, when the
    // tracks' start times are known (the sound's priming starts before 0).
    av_dict_set(&options, "movflags", "empty_moov+delay_moov+default_base_moof+frag_keyframe", 0);
    av_dict_set(&options, "frag_duration", "1000000", 0);  // a fragment at least every second
    av_dict_set(&options, "flush_packets", "1", 0);        // each fragment reaches the file at once
    // The encoder's first packet starts before 0 (its priming): an edit
    // list in the movie box hides it, rather than shifting the streams apart.
    format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    const int ret = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (ret < 0) {
        return fail(isDiskFull(ret)                         ? ClipError::DiskFull
                    : format_->pb && format_->pb->error < 0 ? ClipError::WriteFailed
                                                            : ClipError::BadStream,
                    "cannot write the header", ret);
    }
    headerWritten_ = true;
    return ClipError::None;
}

int ClipWriter::openEncoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return fail(ClipError::SoundEncoder, "no AAC encoder", AVERROR_ENCODER_NOT_FOUND);
    encoder_ = avcodec_alloc_context3(codec);
    if (!encoder_) return fail(ClipError::SoundEncoder, "no AAC context", AVERROR(ENOMEM));
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = audioRate_;
    av_channel_layout_default(&encoder_->ch_layout, 1);
    encoder_->bit_rate = 32000;
    encoder_->time_base = AVRational{1, audioRate_};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(encoder_, codec, nullptr);
    if (ret < 0) return fail(ClipError::SoundEncoder, "cannot open the AAC encoder", ret);
    audio_ = avformat_new_stream(format_, nullptr);
    if (!audio_) return fail(ClipError::WriteFailed, "no sound stream", AVERROR(ENOMEM));
    ret = avcodec_parameters_from_context(audio_->codecpar, encoder_);
    if (ret < 0) return fail(ClipError::SoundEncoder, "no sound parameters", ret);
    audio_->time_base = encoder_->time_base;
    frame_ = av_frame_alloc();
    if (!frame_) return fail(ClipError::SoundEncoder, "no sound frame", AVERROR(ENOMEM));
    return ClipError::None;
}

int ClipWriter::writePacket(AVPacket* packet) {
    const int ret = av_write_frame(format_, packet);
    int ioError = format_->pb ? format_->pb->error : 0;
    if (ret < 0 || ioError < 0) {
        const int err = ioError < 0 ? ioError : ret;
        return fail(isDiskFull(err) ? ClipError::DiskFull : ClipError::WriteFailed, "cannot write", err);
    }
    return ClipError::None;
}

int ClipWriter::writeVideo(const QByteArray& unit, bool keyFrame, bool h265, qint64 timeUs) {
    try {
        return putVideo(unit, keyFrame, h265, timeUs);
    } catch (const std::bad_alloc&) {
        return fail(ClipError::WriteFailed, "cannot hold the picture", AVERROR(ENOMEM));
    }
}

int ClipWriter::putVideo(const QByteArray& unit, bool keyFrame, bool h265, qint64 timeUs) {
    if (!format_) return error_ ? error_ : ClipError::WriteFailed;
    if (unit.isEmpty()) return ClipError::None;
    if (!headerWritten_) {
        if (!keyFrame) return ClipError::None;
        if (int code = startStreams(unit.constData(), unit.size(), h265)) return code;
        if (!headerWritten_) return ClipError::None;
        base_ = timeUs;
    }
    if (h265 != h265_) {
        // The track holds one codec: the clip ends whole before the change.
        qWarning("clip %s: the stream changed its codec; the clip ends here", qUtf8Printable(path_));
        if (int code = close()) return code;
        error_ = ClipError::CodecChanged;
        return error_;
    }
    if (waitKeyFrame_) {
        if (!keyFrame) return ClipError::None;
        waitKeyFrame_ = false;
    }

    const qint64 t = place(timeUs, true);
    if (!held_.empty() && t > heldUs_) {
        const qint64 n = qint64(held_.size());
        const qint64 span = t - heldUs_;
        // A hole in the picture (frames lost while the sound went on): the
        // frames held go out at the last pace and the picture waits.
        const qint64 spacing = span > kMaxGapUs ? pace() : span / n;
        const qint64 baseBefore = base_;
        if (firstRun_ && n > 1 && first_.empty()) {
            // The first second's frames wait for the pace of the next.
            first_.swap(held_);
            firstEndUs_ = t;
            spacingUs_ = spacing;
        } else {
            if (!first_.empty()) {
                const qint64 n1 = qint64(first_.size());
                const qint64 firstPace = std::min(spacing, spacingUs_);
                if (int code = writeFrames(first_, firstEndUs_ - n1 * firstPace, firstPace)) return code;
            }
            spacingUs_ = spacing;
            if (int code = writeFrames(held_, heldUs_, spacing)) return code;
        }
        // writeFrames may have moved the timeline to start the clip at 0.
        heldUs_ = t - (base_ - baseBefore);
    } else if (held_.empty()) {
        heldUs_ = std::max<qint64>(t, 0);
    }
    held_.push_back(Held{unit, keyFrame});
    if (held_.size() >= kMaxHeldFrames) {
        // A clock that stands still: the frames go out at the last pace, and
        // the frames after them follow on.
        const qint64 step = pace();
        const qint64 n = qint64(held_.size());
        if (int code = flushHeld()) return code;
        heldUs_ += n * step;
    }
    return ClipError::None;
}

qint64 ClipWriter::pace() const {
    return spacingUs_ > 0 ? spacingUs_ : kDefaultFrameUs;
}

qint64 ClipWriter::soundEndUs() const {
    return av_rescale(samplesQueued_, 1000000, audioRate_);
}

qint64 ClipWriter::place(qint64 timeUs, bool video) {
    const qint64 videoEndUs = heldUs_ + qint64(held_.size()) * pace();
    const qint64 present = std::max(videoEndUs, soundEndUs());
    // Where a picture or sound may fall on the timeline as it is: the
    // picture not before the capture time it holds, the sound not far
    // behind its own track, and neither far ahead of the clip.
    const qint64 low = video ? heldUs_ : soundEndUs() - kMaxGapUs;
    auto fits = [&](qint64 at) { return at >= low && at <= present + kMaxGapUs; };
    const qint64 at = minus(timeUs, base_);
    if (fits(at)) return at;
    // Still on the clock before the last jump: picture or sound that was
    // under way when the other one told the jump.
    if (hasPreviousBase_) {
        const qint64 before = minus(timeUs, previousBase_);
        if (fits(before)) return before;
    }
    // The camera's clock jumped (set anew, a pause in a recording played
    // back, a clock standing still): the clip goes on from where it is, for
    // the picture and the sound alike.
    const qint64 jumpUs = minus(at, present);
    if (jumpUs > kLoggedJumpUs || jumpUs < -kLoggedJumpUs)
        qInfo("clip %s: the camera's clock jumped by %lld s; the clip goes on", qUtf8Printable(path_),
              static_cast<long long>(jumpUs / 1000000));
    previousBase_ = base_;
    hasPreviousBase_ = true;
    base_ = minus(timeUs, present);
    return present;
}

int ClipWriter::flushHeld() {
    const qint64 pace = spacingUs_ > 0 ? spacingUs_ : kDefaultFrameUs;
    if (!first_.empty()) {
        if (int code = writeFrames(first_, firstEndUs_ - qint64(first_.size()) * pace, pace)) return code;
    }
    return held_.empty() ? ClipError::None : writeFrames(held_, heldUs_, pace);
}

int ClipWriter::writeFrames(std::vector<Held>& frames, qint64 startUs, qint64 spacingUs) {
    const AVRational us{1, 1000000};
    if (firstRun_) {
        // The clip starts at 0 with its first frame.
        base_ = plus(base_, startUs);
        previousBase_ = plus(previousBase_, startUs);
        heldUs_ -= startUs;
        firstEndUs_ -= startUs;
        startUs = 0;
        firstRun_ = false;
    }
    const qint64 duration = std::max<qint64>(1, av_rescale_q(spacingUs, us, video_->time_base));
    qint64 at = startUs;
    for (Held& h : frames) {
        qint64 pts = av_rescale_q(at, us, video_->time_base);
        if (pts <= lastVideoPts_) pts = lastVideoPts_ + 1;  // strictly rising
        av_packet_unref(packet_);
        // The muxer converts the start codes to lengths in a copy; the bytes
        // here are only read.
        packet_->data = reinterpret_cast<uint8_t*>(const_cast<char*>(h.unit.constData()));
        packet_->size = h.unit.size();
        packet_->stream_index = video_->index;
        packet_->pts = packet_->dts = pts;
        packet_->duration = duration;
        packet_->flags = h.keyFrame ? AV_PKT_FLAG_KEY : 0;
        lastVideoPts_ = pts;
        const int code = writePacket(packet_);
        if (packet_) {
            packet_->data = nullptr;
            packet_->size = 0;
        }
        if (code) return code;
        lengthUs_ = av_rescale_q(pts + duration, video_->time_base, us);
        at += spacingUs;
    }
    frames.clear();
    // Silence stands in for sound that did not come.
    const qint64 soundDueUs = lengthUs_ - kSoundLagUs;
    if (soundDueUs > 0) return padSilenceTo(av_rescale(soundDueUs, audioRate_, 1000000));
    return ClipError::None;
}

int ClipWriter::writeAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs) {
    try {
        return putAudio(pcm, sampleRate, timeUs);
    } catch (const std::bad_alloc&) {
        return fail(ClipError::SoundEncoder, "cannot hold the sound", AVERROR(ENOMEM));
    }
}

int ClipWriter::putAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs) {
    if (!format_) return error_ ? error_ : ClipError::WriteFailed;
    if (!headerWritten_) return ClipError::None;  // the clip starts with its first key frame
    if (sampleRate != audioRate_) {
        if (!rateWarned_)
            qWarning("clip %s: sound at %d Hz dropped, the track runs at %d Hz", qUtf8Printable(path_), sampleRate,
                     audioRate_);
        rateWarned_ = true;
        return ClipError::None;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
    const qint64 count = pcm.size() / 2;
    if (count <= 0) return ClipError::None;
    // Sound stamped before the first picture (a capture time in whole
    // seconds) starts with it.
    const qint64 at = std::max<qint64>(0, av_rescale(place(timeUs, false), audioRate_, 1000000));
    // Late sound goes on where the track is; sound after a gap starts at its
    // own time.
    if (at > samplesQueued_ + av_rescale(kSoundGapUs, audioRate_, 1000000)) {
        if (int code = padSilenceTo(at)) return code;
    }
    return queueSamples(samples, count);
}

int ClipWriter::padSilenceTo(qint64 sample) {
    // A second at a time, each encoded before the next: a long silence
    // never sits in memory whole.
    while (sample > samplesQueued_) {
        const qint64 n = std::min<qint64>(sample - samplesQueued_, audioRate_);
        pending_.insert(pending_.end(), std::size_t(n), 0.0f);
        samplesQueued_ += n;
        if (int code = encodeQueued(false)) return code;
    }
    return ClipError::None;
}

int ClipWriter::queueSamples(const int16_t* samples, qint64 count) {
    for (qint64 done = 0; done < count;) {
        const qint64 n = std::min<qint64>(count - done, audioRate_);
        pending_.reserve(pending_.size() + std::size_t(n));
        for (qint64 i = 0; i < n; ++i) pending_.push_back(float(samples[done + i]) / 32768.0f);
        samplesQueued_ += n;
        done += n;
        if (int code = encodeQueued(false)) return code;
    }
    return ClipError::None;
}

int ClipWriter::encodeQueued(bool flush) {
    const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    std::size_t used = 0;
    auto drain = [this]() -> int {
        for (;;) {
            av_packet_unref(packet_);
            const int ret = avcodec_receive_packet(encoder_, packet_);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return ClipError::None;
            if (ret < 0) return fail(ClipError::SoundEncoder, "cannot encode the sound", ret);
            packet_->stream_index = audio_->index;
            av_packet_rescale_ts(packet_, encoder_->time_base, audio_->time_base);
            if (int code = writePacket(packet_)) return code;
        }
    };
    while (pending_.size() - used >= std::size_t(frameSize) || (flush && pending_.size() > used)) {
        const int n = int(std::min<std::size_t>(std::size_t(frameSize), pending_.size() - used));
        av_frame_unref(frame_);
        frame_->nb_samples = n;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = audioRate_;
        av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
        int ret = av_frame_get_buffer(frame_, 0);
        if (ret < 0) return fail(ClipError::SoundEncoder, "no sound frame", ret);
        std::memcpy(frame_->data[0], pending_.data() + used, std::size_t(n) * sizeof(float));
        frame_->pts = samplesEncoded_;
        samplesEncoded_ += n;
        used += std::size_t(n);
        ret = avcodec_send_frame(encoder_, frame_);
        if (ret < 0) return fail(ClipError::SoundEncoder, "cannot encode the sound", ret);
        if (int code = drain()) return code;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(used));
    if (flush) {
        const int ret = avcodec_send_frame(encoder_, nullptr);
        if (ret < 0 && ret != AVERROR_EOF) return fail(ClipError::SoundEncoder, "cannot end the sound", ret);
        return drain();
    }
    return ClipError::None;
}

int ClipWriter::close() {
    if (!format_) return error_;
    if (headerWritten_) {
        // The last capture time's frames, at the last pace.
        if (int code = flushHeld()) return code;
        // The sound runs to the end of the picture.
        const qint64 endUs = lengthUs();
        if (int code = padSilenceTo(av_rescale(endUs, audioRate_, 1000000))) return code;
        if (int code = encodeQueued(true)) return code;
        const int ret = av_write_trailer(format_);
        const int ioError = format_->pb ? format_->pb->error : 0;
        if (ret < 0 || ioError < 0) {
            const int err = ioError < 0 ? ioError : ret;
            return fail(isDiskFull(err) ? ClipError::DiskFull : ClipError::WriteFailed, "cannot end the file", err);
        }
    }
    int ret = closeOutput();
    release();
    if (ret < 0) {
        error_ = isDiskFull(ret) ? ClipError::DiskFull : ClipError::WriteFailed;
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(ret, text, sizeof text);
        qWarning("clip %s: cannot close: %s (%s)", qUtf8Printable(path_), text, ClipError::name(error_));
    }
    return error_;
}
