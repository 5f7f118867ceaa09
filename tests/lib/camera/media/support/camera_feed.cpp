#include "lib/camera/media/support/camera_feed.h"

#include "camera/media/encoded_frame.h"
#include "camera/media/stream_cipher.h"
#include "camera/media/video_buffer.h"

#include <cstdlib>
#include <memory>

namespace media_test {

const char* layoutName(Layout layout) {
    switch (layout) {
        case Layout::Plain: return "plain";
        case Layout::Partial: return "partial";
        case Layout::Whole: return "whole";
    }
    return "?";
}

QByteArray cameraFrame(const AccessUnit& unit, Layout layout, const QByteArray& key) {
    switch (layout) {
        case Layout::Plain: return unit.bytes;
        case Layout::Partial: return encryptPartial(unit, key, randomBytes(8));
        case Layout::Whole: return encryptWhole(unit.bytes, key, randomBytes(8));
    }
    return QByteArray();
}

FeedResult feedUnits(VideoBuffer& buffer, const std::vector<AccessUnit>& units, Layout layout, const QByteArray& key,
                     bool h265, quint32 firstTimestamp, const std::atomic<bool>* stop) {
    FeedResult result;
    bool waitKeyFrame = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (stop && stop->load()) break;
        const AccessUnit& unit = units[i];
        const QByteArray wire = cameraFrame(unit, layout, key);
        const QByteArray header =
            frameHeader(h265 ? 80 : 78, unit.key ? 1 : 0, unit.width, unit.height, firstTimestamp + quint32(i));
        ++result.sent;
        buffer.addBytes(wire.size());
        if (waitKeyFrame && !unit.key) {
            ++result.dropped;
            continue;
        }
        waitKeyFrame = false;
        if (!buffer.isShowVideo()) {
            waitKeyFrame = true;
            ++result.dropped;
            continue;
        }
        std::unique_ptr<EncodedFrame> frame;
        if (layout == Layout::Whole) {
            uint8_t* plain = nullptr;
            int plainLen = 0;
            if (!StreamCipher::decryptWholeFrame(reinterpret_cast<const uint8_t*>(wire.constData()), wire.size(),
                                                 &plain, &plainLen, buffer.key())) {
                ++result.dropped;
                continue;
            }
            frame.reset(EncodedFrame::create(plain, plainLen, header.constData()));
            std::free(plain);
        } else {
            frame.reset(EncodedFrame::create(wire.constData(), wire.size(), header.constData()));
            if (layout == Layout::Partial && !buffer.decryptFrame(frame.get(), false)) {
                ++result.dropped;
                continue;
            }
        }
        const QImage image = buffer.decodeFrame(frame.get());
        if (image.isNull()) {
            ++result.dropped;
            continue;
        }
        FrameInfo info;
        info.timestamp = firstTimestamp + quint32(i);
        info.flag = unit.key;
        info.width = unit.width;
        info.height = unit.height;
        buffer.pushFrame(image, info);
        ++result.queued;
    }
    return result;
}

}  // namespace media_test
