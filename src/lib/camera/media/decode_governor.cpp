#include "camera/media/decode_governor.h"

#include <algorithm>
#include <utility>

DecodeGovernor::DecodeGovernor(Clock clock) : DecodeGovernor(std::move(clock), Rules()) {}

DecodeGovernor::DecodeGovernor(Clock clock, const Rules& rules)
    : clock_(std::move(clock)), rules_(rules), changedMs_(clock_()), climbAfter_(rules.climbAfterMs) {}

void DecodeGovernor::stepDown(Level to, qint64 now) {
    // Short of power again soon after a climb: that climb came too early.
    if (climbedMs_ >= 0 && now - climbedMs_ < climbAfter_)
        climbAfter_ = std::min(climbAfter_ * 2, rules_.maxClimbAfterMs);
    level_ = to;
    changedMs_ = now;
    caughtUpSinceMs_ = -1;
    lastChangeClimbed_ = false;
}

DecodeGovernor::Level DecodeGovernor::onFrame(qint64 lagMs, bool keyFrame) {
    const qint64 now = clock_();
    // A step down waits for the previous one to take effect; a climb that
    // falls behind is undone at once.
    const bool settled = lastChangeClimbed_ || now - changedMs_ >= rules_.settleMs;
    if (lagMs >= rules_.farBehindMs) {
        if (level_ < Level::CutGroups)
            stepDown(Level::CutGroups, now);
        else if (level_ == Level::CutGroups && settled)
            stepDown(Level::KeyFramesOnly, now);
        caughtUpSinceMs_ = -1;
        return level_;
    }
    if (lagMs >= rules_.behindMs) {
        // From cutting groups on, the buffer answers a late frame itself.
        if (level_ < Level::CutGroups && settled) stepDown(Level(int(level_) + 1), now);
        caughtUpSinceMs_ = -1;
        return level_;
    }
    if (lagMs > rules_.caughtUpMs) {
        caughtUpSinceMs_ = -1;  // neither behind nor caught up: hold
        return level_;
    }
    if (caughtUpSinceMs_ < 0) caughtUpSinceMs_ = now;
    if (level_ == Level::Full) {
        // A long calm at full level forgives the earlier relapses.
        if (now - caughtUpSinceMs_ >= rules_.maxClimbAfterMs) climbAfter_ = rules_.climbAfterMs;
        return level_;
    }
    if (now - caughtUpSinceMs_ < climbAfter_ || now - changedMs_ < climbAfter_) return level_;
    if (level_ == Level::KeyFramesOnly && !keyFrame) return level_;
    level_ = Level(int(level_) - 1);
    changedMs_ = now;
    climbedMs_ = now;
    caughtUpSinceMs_ = now;
    lastChangeClimbed_ = true;
    return level_;
}

bool DecodeGovernor::calm() const {
    return caughtUpSinceMs_ >= 0 && clock_() - caughtUpSinceMs_ >= rules_.climbAfterMs;
}
