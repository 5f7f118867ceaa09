/*
 * Keeps, under one mutex, a map from each stream to its last non-full level with its time and its
 * preferred and calm flags, a map of group shares, and a set of hidden streams. share() records
 * the caller's own level and then raises it to the highest level any fresh entry pushes, so every
 * non-preferred stream follows the one that lags most. highest() and lowestGroupShare() read the
 * same maps. Hidden streams are turned away by set(), share() and reportGroup() until
 * setShown(true) or remove().
 */
#include "camera/media/decode_level_board.h"

#include "camera/media/byte_rate_meter.h"

#include <algorithm>
#include <utility>

DecodeLevelBoard::DecodeLevelBoard(DecodeGovernor::Clock clock)
    : clock_(clock ? std::move(clock) : DecodeGovernor::Clock(&ByteRateMeter::monotonicMs)) {}

DecodeLevelBoard& DecodeLevelBoard::shared() {
    static DecodeLevelBoard board;
    return board;
}

// Full level is stored as absence, so an empty map reads as Full and a stream that recovers stops
// pushing the others at once.
void DecodeLevelBoard::setLocked(const void* stream, DecodeGovernor::Level level, bool preferred, bool calm,
                                 qint64 now) {
    if (level == DecodeGovernor::Level::Full)
        levels_.erase(stream);
    else
        levels_[stream] = Entry{level, now, preferred, calm};
}

void DecodeLevelBoard::set(const void* stream, DecodeGovernor::Level level, bool preferred) {
    const qint64 now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (hidden_.count(stream) == 0) setLocked(stream, level, preferred, false, now);
}

void DecodeLevelBoard::remove(const void* stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    levels_.erase(stream);
    groups_.erase(stream);
    hidden_.erase(stream);
}

void DecodeLevelBoard::setShown(const void* stream, bool shown) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shown) {
        hidden_.erase(stream);
        return;
    }
    hidden_.insert(stream);
    levels_.erase(stream);
    groups_.erase(stream);
}

void DecodeLevelBoard::reportGroup(const void* stream, double share) {
    const qint64 now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (hidden_.count(stream) != 0) return;
    // A share of 1 or more drops the entry instead of storing it; a negative share is stored as 0.
    if (share >= 1.0)
        groups_.erase(stream);
    else
        groups_[stream] = Group{std::max(0.0, share), now};
}

double DecodeLevelBoard::lowestGroupShare(const void* except) const {
    const qint64 now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    double lowest = 1.0;
    for (const auto& group : groups_)
        if (group.first != except && now - group.second.atMs < kGroupStaleMs)
            lowest = std::min(lowest, group.second.share);
    return lowest;
}

DecodeGovernor::Level DecodeLevelBoard::share(const void* stream, DecodeGovernor::Level own, bool preferred,
                                              bool calm) {
    using Level = DecodeGovernor::Level;
    const qint64 now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (hidden_.count(stream) != 0) return own;
    setLocked(stream, own, preferred, calm, now);
    // The preferred stream keeps its own level, but its entry was recorded just before, so it
    // still pushes the others.
    if (preferred) return own;
    Level level = own;
    for (const auto& entry : levels_) {
        // Stale entries stay in the map but are skipped; one counts again as soon as its stream
        // reports.
        if (now - entry.second.atMs >= kStaleMs) continue;
        Level pushed = entry.second.level;
        // From cutting groups on a stream is calm only because it leaves
        // frames out: it pushes as it is.
        if (entry.second.calm && pushed < Level::CutGroups) pushed = std::min(pushed, Level::NoLoopFilter);
        // Worked through: a calm preferred entry at NoNonReference is first capped to
        // NoLoopFilter, then raised one to HalfPictures. A preferred entry at KeyFramesOnly stays
        // there.
        if (entry.second.preferred) pushed = std::min(Level(int(pushed) + 1), Level::KeyFramesOnly);
        level = std::max(level, pushed);
    }
    return level;
}

DecodeGovernor::Level DecodeLevelBoard::highest() const {
    const qint64 now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    DecodeGovernor::Level top = DecodeGovernor::Level::Full;
    for (const auto& entry : levels_)
        if (now - entry.second.atMs < kStaleMs) top = std::max(top, entry.second.level);
    return top;
}
