/*
 * Measures a playing tile's paints over a sliding window of kWindowMs. painted records each
 * paint's time and the picture's age since receipt, and forgetOld drops entries older than the
 * window. The rate, mean age, silence and stall are derived from that data. The clock can be
 * injected; otherwise FrameStats::nowMs is used.
 */
#include "app/tile/tile_health.h"

#include "camera/media/frame_stats.h"

#include <algorithm>

TileHealth::TileHealth(Clock clock) : clock_(std::move(clock)) {}

qint64 TileHealth::now() const {
    return clock_ ? clock_() : FrameStats::nowMs();
}

void TileHealth::start() {
    watching_ = true;
    startMs_ = now();
    lastPaintMs_ = startMs_;
    paints_.clear();
}

void TileHealth::shownAgain() {
    if (watching_) lastPaintMs_ = std::max(lastPaintMs_, now());
}

void TileHealth::stop() {
    watching_ = false;
    paints_.clear();
    bytesPerSecond_ = 0;
}

void TileHealth::painted(const FrameInfo& info) {
    const qint64 at = now();
    if (!watching_) start();
    lastPaintMs_ = at;
    // The age is -1 when the receive time is unknown, and such paints are left out of frameAgeMs.
    // A negative age is clamped to 0.
    paints_.push_back({at, info.receivedMs > 0 ? std::max<qint64>(0, at - info.receivedMs) : -1});
    if (info.width > 0 && info.height > 0) resolution_ = QSize(info.width, info.height);
    forgetOld(at);
}

void TileHealth::forgetOld(qint64 nowMs) const {
    while (!paints_.empty() && paints_.front().atMs <= nowMs - kWindowMs) paints_.pop_front();
}

double TileHealth::picturesPerSecond() const {
    if (!watching_) return 0;
    const qint64 at = now();
    forgetOld(at);
    // Right after start, the span is the time watched so far, not the full window. For example, 10
    // paints 500 ms after start give 20 per second.
    const qint64 span = std::min(kWindowMs, at - startMs_);
    if (span <= 0) return 0;
    return double(paints_.size()) * 1000.0 / double(span);
}

qint64 TileHealth::frameAgeMs() const {
    forgetOld(now());
    qint64 sum = 0;
    qint64 count = 0;
    for (const Paint& p : paints_) {
        if (p.ageMs < 0) continue;
        sum += p.ageMs;
        ++count;
    }
    return count == 0 ? -1 : sum / count;
}

qint64 TileHealth::silenceMs() const {
    return watching_ ? now() - lastPaintMs_ : -1;
}

bool TileHealth::isStalled() const {
    return watching_ && silenceMs() > kStallMs;
}

qint64 TileHealth::msUntilStall() const {
    if (!watching_) return -1;
    // The +1 is needed because isStalled requires silence strictly greater than kStallMs.
    return std::max<qint64>(0, kStallMs + 1 - silenceMs());
}
