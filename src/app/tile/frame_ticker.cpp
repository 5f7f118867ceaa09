/*
 * Runs one shared precise 25 ms timer, started by the first attach and stopped by the last detach.
 */
#include "app/tile/frame_ticker.h"

FrameTicker& FrameTicker::shared() {
    static FrameTicker ticker;
    return ticker;
}

FrameTicker::FrameTicker() {
    timer_.setInterval(kIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameTicker::tick);
}

void FrameTicker::attach() {
    if (attached_++ == 0) timer_.start();
}

void FrameTicker::detach() {
    // Extra detaches are ignored, so the count never drops below zero.
    if (attached_ <= 0) return;
    if (--attached_ == 0) timer_.stop();
}
