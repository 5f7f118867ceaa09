#include "camera/media/frame_sink.h"

#include "camera/media/clip_tap.h"
#include "camera/media/encoded_frame.h"
#include "camera/media/frame_info.h"
#include "camera/media/frame_stats.h"
#include "camera/media/stream_cipher.h"
#include "camera/media/video_buffer.h"

#include <QImage>

#include <cstdlib>
#include <memory>
#include <utility>

FrameSink::FrameSink(Clock clock) : clock_(clock ? std::move(clock) : Clock(&FrameStats::nowMs)) {}

void FrameSink::attach(VideoBuffer* buffer) {
    buffer_ = buffer;
    waitKeyFrame_ = true;
    caughtUpMs_ = clock_();
    pace_.reset();
    forgetHidden();
}

FrameSink::Outcome FrameSink::video(const ReceivedVideoFrame& frame) {
    VideoBuffer* const buffer = buffer_;
    if (!buffer || !frame.data || frame.size <= 0) return Outcome::Dropped;
    buffer->addBytes(frame.size);
    if (frame.cipher != ReceivedVideoFrame::Cipher::None && !buffer->hasKey()) return Outcome::Dropped;
    std::unique_ptr<EncodedFrame> plain;
    ClipTap* const clip = buffer->clipTap();
    if (clip && clip->wanted()) {
        Outcome failure = Outcome::Dropped;
        plain = plainFrame(frame, &failure);
        if (!plain) return failure;
        clip->video(plain->data, plain->size, frame.keyFrame, buffer->isH265(), frame.timestamp);
    }
    if (!buffer->isShowVideo()) {
        // Hidden: nothing is decoded and the decoder goes back to the system,
        // but the frames since the last key frame are kept, so that the tile
        // shown again gets a live picture at once instead of at the next key
        // frame.
        keepHidden(frame);
        if (!waitKeyFrame_) buffer->releaseDecoder();
        waitKeyFrame_ = true;
        return Outcome::Dropped;
    }
    if (!hidden_.empty() && frame.keyFrame) forgetHidden();  // shown again at a key frame: nothing to catch up
    if (!hidden_.empty()) {
        if (!catchUp()) return Outcome::Failed;
    } else if (waitKeyFrame_) {
        if (!frame.keyFrame) return Outcome::Dropped;
        waitKeyFrame_ = false;
    }
    const qint64 lagMs = pace_.lag(frame.index, frame.arrivedMs, frame.arrivedMs - caughtUpMs_);
    if (!buffer->admitFrame(frame.keyFrame, lagMs)) return Outcome::Dropped;
    return decode(frame, Show::Live, std::move(plain), lagMs);
}

bool FrameSink::catchUp() {
    // Shown again: the kept frames catch the decoder up to the frame that
    // came now. A long group takes a while to decode beside the other
    // tiles, so the tile does not wait blank for it: the group's key frame
    // is shown at once and then a picture every kCatchUpPictureMs, each a
    // little nearer live.
    std::vector<Kept> kept;
    kept.swap(hidden_);
    hiddenBytes_ = 0;
    qint64 shownMs = 0;
    bool first = true;
    for (Kept& k : kept) {
        k.record.data = reinterpret_cast<const uint8_t*>(k.bytes.constData());
        k.record.size = k.bytes.size();
        const bool show = first || clock_() - shownMs >= kCatchUpPictureMs;
        const Outcome outcome = decode(k.record, show ? Show::CatchUp : Show::No);
        if (outcome == Outcome::Failed) return false;
        if (outcome == Outcome::Queued) {
            first = false;
            shownMs = clock_();
        }
    }
    waitKeyFrame_ = false;
    caughtUpMs_ = clock_();  // the catching up is no lag behind the camera
    return true;
}

void FrameSink::keepHidden(const ReceivedVideoFrame& frame) {
    if (frame.keyFrame) {
        forgetHidden();
    } else if (hidden_.empty()) {
        return;  // the group began before the tile was hidden, or outgrew the bound
    }
    if (hiddenBytes_ + std::size_t(frame.size) > kMaxHiddenBytes) {
        forgetHidden();
        return;
    }
    Kept k{QByteArray(reinterpret_cast<const char*>(frame.data), frame.size), frame};
    k.record.data = nullptr;
    hiddenBytes_ += std::size_t(frame.size);
    hidden_.push_back(std::move(k));
}

void FrameSink::forgetHidden() {
    hidden_.clear();
    hiddenBytes_ = 0;
}

std::unique_ptr<EncodedFrame> FrameSink::plainFrame(const ReceivedVideoFrame& f, Outcome* failure) {
    VideoBuffer* const buffer = buffer_;
    std::unique_ptr<EncodedFrame> frame;
    *failure = Outcome::Dropped;
    if (f.cipher == ReceivedVideoFrame::Cipher::Whole) {
        uint8_t* plain = nullptr;
        int plainLen = 0;
        if (!StreamCipher::decryptWholeFrame(f.data, f.size, &plain, &plainLen, buffer->key(),
                                             EncodedFrame::kPadding)) {
            qCritical("decrypted video failed");
            return nullptr;
        }
        frame.reset(EncodedFrame::create(plain, plainLen));
        std::free(plain);
    } else {
        frame.reset(EncodedFrame::create(f.data, f.size));
    }
    if (!frame) {
        qWarning("new videoFrame failed.");
        *failure = Outcome::Failed;
        return nullptr;
    }
    if (f.cipher == ReceivedVideoFrame::Cipher::Partial && !buffer->decryptFrame(frame.get(), false)) return nullptr;
    return frame;
}

FrameSink::Outcome FrameSink::decode(const ReceivedVideoFrame& f, Show show, std::unique_ptr<EncodedFrame> plain,
                                     qint64 lagMs) {
    VideoBuffer* const buffer = buffer_;
    std::unique_ptr<EncodedFrame> frame = std::move(plain);
    if (!frame) {
        Outcome failure = Outcome::Dropped;
        frame = plainFrame(f, &failure);
        if (!frame) return failure;
    }

    const QImage image = buffer->decodeFrame(frame.get(), show != Show::No);
    const qint32 width = frame->width > 0 ? frame->width : f.width;
    const qint32 height = frame->height > 0 ? frame->height : f.height;
    if (image.isNull()) return Outcome::Dropped;
    FrameInfo info;
    info.timestamp = f.timestamp;
    info.flag = f.flag;
    info.width = width;
    info.height = height;
    // A live frame arrived as far before it was taken as it is behind live
    // (at the earliest when the network was last empty); a kept one is as
    // old as its own arrival.
    info.receivedMs = show == Show::CatchUp ? f.arrivedMs : f.arrivedMs - lagMs;
    buffer->pushFrame(image, info);
    return Outcome::Queued;
}
