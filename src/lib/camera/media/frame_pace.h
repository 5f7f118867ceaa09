#pragma once

#include <QtGlobal>

// How far behind live a frame is when its thread takes it, from the frame's
// number in the camera's stream.
//
// The receive thread knows one thing for certain: when it last found the
// network side empty, every frame it takes afterwards arrived after that
// moment. That bound keeps growing while the thread never finds the side
// empty, even when it takes frames exactly as fast as the camera sends them,
// which is what happens when several cameras share too few processors: each
// thread finds the next frame (or a sound) already waiting, by a few
// milliseconds, for minutes on end.
//
// A frame taken right after an empty wait arrived about when it was taken:
// it anchors the camera's pace. Such frames far enough apart give the time
// between frames, and a later frame is then expected the frames in
// between after the anchor; it is as far behind as it was taken after that.
// The estimate never exceeds the bound, and without a pace learned yet (or
// without frame numbers) the bound is the answer.
class FramePace {
public:
    // A frame taken this soon after the side was found empty arrived about
    // when it was taken.
    static constexpr qint64 kOnTimeMs = 15;
    // The shortest stretch between two anchors that measures the pace:
    // network jitter spreads over its frames.
    static constexpr qint64 kPaceSpanMs = 2000;
    // A span whose pace differs by more than this share is a new rate.
    static constexpr double kNewRate = 0.1;

    // The frame numbered index (negative: the driver has no numbers) taken
    // at takenMs, boundMs after the side was last found empty. Returns how
    // far behind live it is, between 0 and boundMs.
    qint64 lag(qint64 index, qint64 takenMs, qint64 boundMs);
    // A new stream: its numbers begin again.
    void reset();

    // The time between two frames learned so far; 0 before it is known.
    double frameMs() const { return frameMs_; }

private:
    qint64 anchorIndex_ = -1;  // the last frame that was taken on time
    qint64 anchorMs_ = 0;
    qint64 firstIndex_ = -1;  // the first anchor at the camera's current rate
    qint64 firstMs_ = 0;
    qint64 spanIndex_ = -1;  // where the current span began
    qint64 spanMs_ = 0;
    double frameMs_ = 0;
};
