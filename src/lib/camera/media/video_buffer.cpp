#include "camera/media/video_buffer.h"

#include "camera/media/encoded_frame.h"
#include "camera/media/picture_converter.h"
#include "camera/media/stream_cipher.h"

#include <algorithm>

static_assert(EncodedFrame::kPadding >= PictureDecoder::kInputPadding, "frames carry the decoder's padding");

extern "C" {
#include <libavutil/frame.h>
}

VideoBuffer::VideoBuffer(bool h265, const QByteArray& key, QObject* parent, DecodeGovernor::Clock clock,
                         DecodeLevelBoard* board)
    : QObject(parent),
      key_(key),
      h265_(h265),
      decoder_(new PictureDecoder(h265)),
      converter_(new PictureConverter(true)),
      picture_(av_frame_alloc()),
      governor_(clock ? std::move(clock) : DecodeGovernor::Clock(&ByteRateMeter::monotonicMs)),
      admission_(governor_.rules()),
      board_(board ? board : &DecodeLevelBoard::shared()),
      rate_(ByteRateMeter::monotonicMs()) {}

VideoBuffer::~VideoBuffer() {
    board_->remove(this);
    av_frame_free(&picture_);
}

void VideoBuffer::setShowVideo(bool show) {
    showVideo_.store(show);
    board_->setShown(this, show);
}

bool VideoBuffer::decryptFrame(EncodedFrame* frame, bool bigEndian) {
    if (!frame || !frame->data || frame->size <= 0) return false;
    uint8_t* plain = nullptr;
    int plainLen = 0;
    if (!StreamCipher::decryptPartialVideo(frame->data, frame->size, key_, bigEndian, &plain, &plainLen,
                                           EncodedFrame::kPadding))
        return false;
    frame->replaceData(plain, plainLen);
    return true;
}

bool VideoBuffer::admitFrame(bool keyFrame, qint64 lagMs) {
    const bool preferred = preferred_.load();
    const DecodeGovernor::Level own = governor_.onFrame(lagMs, keyFrame);
    const DecodeGovernor::Level level = board_->share(this, own, preferred, governor_.calm());
    level_.store(level);
    const GroupAdmission::Verdict verdict =
        admission_.onFrame({keyFrame, lagMs, level, preferred}, [this] { return board_->lowestGroupShare(this); });
    if (verdict.reportShare) board_->reportGroup(this, verdict.share);
    // An H.265 key frame is often a clean random access picture, which keeps
    // the pictures before it until the stream says otherwise; after a gap
    // those wait for pictures that never come, and the decoder's picture
    // pool grows by several full pictures. Starting anew at the key frame
    // keeps it as small as an unbroken stream's. (An H.264 key frame here is
    // an IDR picture, which starts anew by itself.)
    if (verdict.admit && verdict.afterGap && h265_) restartAtKey_ = true;
    return verdict.admit;
}

void VideoBuffer::releaseDecoder() {
    av_frame_unref(picture_);
    decoder_->close();
    converter_->release();
    fullConverter_.reset();
}

QImage VideoBuffer::decodeFrame(EncodedFrame* frame, bool show) {
    if (!frame) return QImage();
    AVFrame* picture = picture_;  // the decoder's reference is replaced by each picture
    if (!picture) {
        qWarning("Could not allocate video frame");
        return QImage();
    }
    QImage image;
    if (!decoder_->hasCodec())
        qWarning(h265_ ? "Codec not found H265 Coder" : "Codec not found H264 Coder");
    else if (decoder_->open(false)) {
        using Level = DecodeGovernor::Level;
        const Level level = level_.load();
        decoder_->setShortcuts(level >= Level::NoLoopFilter, level >= Level::NoNonReference);
        if (restartAtKey_) {
            restartAtKey_ = false;
            decoder_->restart();
        }
        if (decoder_->decode(frame->data, frame->size, picture, true)) {
            frame->width = picture->width;
            frame->height = picture->height;
            if (show) image = showPicture(picture, level);
        }
    }
    av_frame_unref(picture);
    return image;
}

QImage VideoBuffer::showPicture(const AVFrame* picture, DecodeGovernor::Level level) {
    if (fullPictureWanted_.exchange(false)) {
        if (!fullConverter_) fullConverter_ = std::make_unique<PictureConverter>();
        // A copy: the converter reuses its images once they are let go.
        QImage full = fullConverter_->convert(picture, picture->width, picture->height).copy();
        std::lock_guard<std::mutex> lock(fullPictureMutex_);
        fullPicture_ = full;
    }
    // Behind live, every second picture is decoded (the next ones refer to
    // it) but neither converted nor painted. Once groups are cut short every
    // picture decoded is shown: they are few, and each has cost a decode.
    using Level = DecodeGovernor::Level;
    if (level >= Level::HalfPictures && level < Level::CutGroups && (decodedPictures_++ & 1) != 0) return QImage();
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(sizeMutex_);
        width = requestedWidth_;
        height = requestedHeight_;
    }
    const QSize out = outputSize(picture->width, picture->height, width, height);
    return converter_->convert(picture, out.width(), out.height());
}

void VideoBuffer::pushFrame(const QImage& image, const FrameInfo& info) {
    frames_.push(std::make_pair(image, info));
}

QImage VideoBuffer::takeFrame(FrameInfo& info) {
    std::pair<QImage, FrameInfo> item;
    if (!frames_.tryPop(item)) return QImage();
    info = item.second;
    return item.first;
}

void VideoBuffer::addBytes(qint32 bytes) {
    rate_.addBytes(bytes, ByteRateMeter::monotonicMs());
}

qint32 VideoBuffer::bytesPerSecond() {
    return rate_.bytesPerSecond(ByteRateMeter::monotonicMs());
}

void VideoBuffer::stop() {
    frames_.stop();
}

QImage VideoBuffer::takeFullPicture() {
    std::lock_guard<std::mutex> lock(fullPictureMutex_);
    QImage out = fullPicture_;
    fullPicture_ = QImage();
    return out;
}

void VideoBuffer::setVideoFrameSize(int width, int height) {
    std::lock_guard<std::mutex> lock(sizeMutex_);
    requestedWidth_ = qMax(0, width);
    requestedHeight_ = qMax(0, height);
}

QSize VideoBuffer::outputSize(int srcWidth, int srcHeight, int width, int height) {
    // An area that is unknown or wider than the picture takes the picture's
    // own width (likewise the height): enlarging here would only multiply
    // the bytes converted and copied, never the detail shown.
    const int w = width > 0 ? qMin(width, srcWidth) : srcWidth;
    const int h = height > 0 ? qMin(height, srcHeight) : srcHeight;
    return QSize(w, h);
}

int VideoBuffer::converterBuilds() const {
    return converter_->builds();
}
