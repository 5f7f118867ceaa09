#pragma once

// Feeds access units into a VideoBuffer the way a camera's frames arrive at
// the receive thread: enciphered by the camera in the chosen layout, then
// counted, filtered, deciphered, decoded and queued.

#include "camera/media/frame_info.h"
#include "lib/camera/media/support/media_fixtures.h"

#include <QByteArray>

#include <atomic>
#include <vector>

class VideoBuffer;

namespace media_test {

enum class Layout { Plain, Partial, Whole };

const char* layoutName(Layout layout);

// What a camera sends for one access unit in that layout (fresh nonce).
QByteArray cameraFrame(const AccessUnit& unit, Layout layout, const QByteArray& key);

struct FeedResult {
    int sent = 0;
    int dropped = 0;  // not decoded: waiting for a key frame, cipher or decoder failure
    int queued = 0;
};

// Hands every unit to a frame sink as a driver does (the sink counts the
// bytes, waits for the first key frame, removes the cipher, decodes and
// queues with the timestamp firstTimestamp + index). Stops early when stop
// is set.
FeedResult feedUnits(VideoBuffer& buffer, const std::vector<AccessUnit>& units, Layout layout, const QByteArray& key,
                     bool h265, quint32 firstTimestamp = 1700000000, const std::atomic<bool>* stop = nullptr);

}  // namespace media_test
