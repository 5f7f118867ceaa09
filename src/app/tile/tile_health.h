#pragma once

#include "camera/media/frame_info.h"
#include "camera/session/stream_details.h"

#include <QSize>
#include <QtGlobal>

#include <deque>
#include <functional>

// The figures of one tile's stream, from what the tile reports: each picture
// it paints, the receive rate it reads, the stream the session runs on and
// its automatic replays. No widgets; the clock is a seam.
//
// Frame age: the camera's capture clock is not this computer's, and it only
// counts whole seconds, so the age is measured on this computer: from the
// moment the frame came off the network on the receive thread
// (FrameInfo::receivedMs, the steady clock of FrameStats::nowMs) to the
// moment the tile hands its picture to the surface. It covers decoding,
// conversion and the wait in the queues, not the camera or the network.
class TileHealth {
public:
    // A playing tile whose last picture is older than this is stalled.
    static constexpr qint64 kStallMs = 3000;
    // Frame rate and frame age are taken over the pictures of this window.
    static constexpr qint64 kWindowMs = 2000;

    using Clock = std::function<qint64()>;

    // clock: milliseconds of the clock of FrameInfo::receivedMs (the steady
    // clock when empty).
    explicit TileHealth(Clock clock = {});

    // The tile plays from now: the pictures before are forgotten and the
    // stall rule counts from now.
    void start();
    // The tile is shown again after being hidden, when it was sent no
    // pictures: its silence counts from now.
    void shownAgain();
    // Nothing plays: nothing is stalled.
    void stop();
    bool isWatching() const { return watching_; }

    void painted(const FrameInfo& info);
    void setBytesPerSecond(qint64 bytesPerSecond) { bytesPerSecond_ = bytesPerSecond; }
    void setStream(const StreamDetails& details) { stream_ = details; }
    // One automatic replay of the stream (a reconnect).
    void countReconnect() { ++reconnects_; }

    // Pictures painted per second over the window (over the time since the
    // start while that is shorter).
    double picturesPerSecond() const;
    // The mean age of the window's pictures; -1 when none carried an arrival time.
    qint64 frameAgeMs() const;
    qint64 bitsPerSecond() const { return bytesPerSecond_ * 8; }
    // The camera's picture size of the last picture; empty before one.
    QSize resolution() const { return resolution_; }
    const StreamDetails& stream() const { return stream_; }
    int reconnects() const { return reconnects_; }

    // Milliseconds since the last picture painted (or the start when none
    // was); -1 when not watching.
    qint64 silenceMs() const;
    bool isStalled() const;
    // Milliseconds from now until the stall rule applies (0 when it does),
    // -1 when not watching: when to look again.
    qint64 msUntilStall() const;

private:
    struct Paint {
        qint64 atMs;
        qint64 ageMs;  // -1 without an arrival time
    };

    qint64 now() const;
    void forgetOld(qint64 nowMs) const;

    Clock clock_;
    bool watching_ = false;
    qint64 startMs_ = 0;
    qint64 lastPaintMs_ = 0;
    mutable std::deque<Paint> paints_;
    qint64 bytesPerSecond_ = 0;
    QSize resolution_;
    StreamDetails stream_;
    int reconnects_ = 0;
};
