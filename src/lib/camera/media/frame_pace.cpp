#include "camera/media/frame_pace.h"

#include <algorithm>
#include <cmath>

void FramePace::reset() {
    anchorIndex_ = -1;
    spanIndex_ = -1;
    frameMs_ = 0;
}

qint64 FramePace::lag(qint64 index, qint64 takenMs, qint64 boundMs) {
    boundMs = std::max<qint64>(0, boundMs);
    if (index < 0) return boundMs;
    if (index <= anchorIndex_) reset();  // the numbers began again
    if (boundMs <= kOnTimeMs) {
        anchorIndex_ = index;
        anchorMs_ = takenMs;
        if (spanIndex_ < 0) {
            firstIndex_ = spanIndex_ = index;
            firstMs_ = spanMs_ = takenMs;
        } else if (takenMs - spanMs_ >= kPaceSpanMs) {
            // The pace over the whole stretch since the camera's rate last
            // changed: an anchor is up to kOnTimeMs off, which a long stretch
            // spreads over many frames. A span that disagrees by a tenth
            // means a new rate (a camera at night, say): it starts afresh.
            const double span = double(takenMs - spanMs_) / double(index - spanIndex_);
            if (frameMs_ > 0 && std::abs(span - frameMs_) > frameMs_ * kNewRate) {
                firstIndex_ = spanIndex_;
                firstMs_ = spanMs_;
            }
            frameMs_ = double(takenMs - firstMs_) / double(index - firstIndex_);
            spanIndex_ = index;
            spanMs_ = takenMs;
        }
        return boundMs;
    }
    if (anchorIndex_ < 0 || frameMs_ <= 0) return boundMs;
    const double expectedMs = double(anchorMs_) + double(index - anchorIndex_) * frameMs_;
    return std::clamp<qint64>(qint64(double(takenMs) - expectedMs), 0, boundMs);
}
