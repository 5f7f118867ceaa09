#pragma once

#include <QtGlobal>

#include <functional>

// How much of its stream one camera's receive thread decodes while the
// machine cannot keep up with every camera. Each video frame comes with its
// lag: how long the thread has been busy without finding the network side
// empty, a bound on how far the frame is behind live. A frame lagging
// behindMs steps the stream down one level (after the previous step down had
// settleMs to take effect; at once when the last change was a climb, which
// has then proved too early), down to cutting groups short. There the lag
// no longer steps: the buffer leaves out the rest of a group of pictures
// whenever a frame comes cutMs late, so that the stream shows as much of
// each group as the processor affords and never drifts further behind. A
// frame lagging farBehindMs goes straight to cutting groups (and skips the
// backlog up to the next key frame); one still that late after the settle
// time there goes to key frames only. Once the lag stayed at most caughtUpMs
// for climbAfterMs the stream climbs one level; out of key frames only it
// climbs at a key frame, the first picture the lower levels can decode
// again. A stream that has to step down again soon after a climb waits twice
// as long before the next climb (up to maxClimbAfterMs), so that a machine
// that is just short of power does not swing between two levels every
// second. Pure logic on an injected millisecond clock; one thread.
class DecodeGovernor {
public:
    enum class Level {
        Full = 1,        // every picture decoded, converted and shown
        NoLoopFilter,    // the in-loop deblocking skipped on all but key frames
        HalfPictures,    // and only every second decoded picture converted and shown
        NoNonReference,  // and pictures that no other refers to not decoded
        CutGroups,       // and a group's rest left out when a frame of it comes cutMs late; every picture shown
        KeyFramesOnly,   // and only key frames decoded
    };

    struct Rules {
        qint64 behindMs = 150;
        qint64 cutMs = 250;  // a frame this late ends its group (from cutting groups on)
        qint64 farBehindMs = 1000;
        qint64 caughtUpMs = 40;
        qint64 settleMs = 400;
        qint64 climbAfterMs = 1000;
        qint64 maxClimbAfterMs = 8000;
    };

    using Clock = std::function<qint64()>;

    explicit DecodeGovernor(Clock clock);
    DecodeGovernor(Clock clock, const Rules& rules);

    // The level for this frame, given its lag and whether it is a key frame.
    Level onFrame(qint64 lagMs, bool keyFrame);

    Level level() const { return level_; }
    const Rules& rules() const { return rules_; }
    // How long the stream has to stay caught up before its next climb.
    qint64 climbAfterMs() const { return climbAfter_; }
    // Caught up for at least the shortest wait before a climb: what holds the
    // stream at its level is the wait, not the processor.
    bool calm() const;

private:
    void stepDown(Level to, qint64 now);

    const Clock clock_;
    const Rules rules_;
    Level level_ = Level::Full;
    qint64 changedMs_;             // the last change of level
    qint64 caughtUpSinceMs_ = -1;  // the start of the current caught-up run
    qint64 climbedMs_ = -1;        // the last climb
    bool lastChangeClimbed_ = false;
    qint64 climbAfter_;
};
