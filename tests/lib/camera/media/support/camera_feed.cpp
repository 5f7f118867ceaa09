/*
 * Plays a camera into a VideoBuffer for tests. Each access unit is turned into what a camera would
 * send in the chosen layout, with a fresh random nonce per frame. It is wrapped in a
 * ReceivedVideoFrame and handed to a FrameSink attached to the buffer, and the sink's outcome for
 * each frame is tallied in a FeedResult.
 */
#include "lib/camera/media/support/camera_feed.h"

#include "camera/media/frame_sink.h"
#include "camera/media/frame_stats.h"
#include "camera/media/video_buffer.h"

namespace media_test {

const char* layoutName(Layout layout) {
    switch (layout) {
        case Layout::Plain: return "plain";
        case Layout::Partial: return "partial";
        case Layout::Whole: return "whole";
    }
    // Reached only for a value outside the enum.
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
                     bool /*h265*/, quint32 firstTimestamp, const std::atomic<bool>* stop) {
    FeedResult result;
    FrameSink sink;
    sink.attach(&buffer);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The stop flag is checked before each unit, so a unit already begun is always counted.
        if (stop && stop->load()) break;
        const AccessUnit& unit = units[i];
        const QByteArray wire = cameraFrame(unit, layout, key);
        ++result.sent;
        ReceivedVideoFrame frame;
        // frame points into wire, which is destroyed at the end of this iteration.
        frame.data = reinterpret_cast<const uint8_t*>(wire.constData());
        frame.size = wire.size();
        frame.keyFrame = unit.key;
        frame.flag = unit.key;
        // Timestamps rise by one per unit from firstTimestamp and wrap as a quint32.
        frame.timestamp = firstTimestamp + quint32(i);
        frame.width = unit.width;
        frame.height = unit.height;
        // Every frame comes as the last one is done: never behind live.
        frame.arrivedMs = FrameStats::nowMs();
        sink.markCaughtUp(frame.arrivedMs);
        frame.cipher = layout == Layout::Plain     ? ReceivedVideoFrame::Cipher::None
                       : layout == Layout::Partial ? ReceivedVideoFrame::Cipher::Partial
                                                   : ReceivedVideoFrame::Cipher::Whole;
        // Any outcome other than Queued counts as dropped.
        if (sink.video(frame) == FrameSink::Outcome::Queued)
            ++result.queued;
        else
            ++result.dropped;
    }
    return result;
}

}  // namespace media_test
