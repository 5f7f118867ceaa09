#include "camera/media/group_admission.h"

GroupAdmission::GroupAdmission(const DecodeGovernor::Rules& rules) : behindMs_(rules.behindMs), cutMs_(rules.cutMs) {}

GroupAdmission::Verdict GroupAdmission::onFrame(const Frame& frame, const LowestShare& lowestShare) {
    using Level = DecodeGovernor::Level;
    const bool keyFrame = frame.keyFrame;
    Verdict verdict;
    if (keyFrame) {
        // Only a whole group, from its key frame, tells a share, and only one
        // that ended late says what the processor gave the stream: one held
        // to its fair share says nothing, and the last share stands. Nor does
        // a group that began behind: the camera's group sent at once to a new
        // viewer, or one whose key frame came already behind (the cameras'
        // key frames coming together, every thread decoding its own at
        // once), is late from a backlog, and its share, a frame or two,
        // would hold every other stream to a few frames a group with the
        // processor idle.
        if (groupAtKey_ && !groupBehind_ && !(groupCapped_ && !groupLate_)) {
            verdict.reportShare = true;
            verdict.share = groupLate_ && !frame.preferred ? double(groupAdmitted_) / groupFrames_ : 1.0;
        }
        lastGroupFrames_ = groupAtKey_ ? groupFrames_ : 0;
        groupBehind_ = !groupAtKey_ || frame.lagMs >= behindMs_;
        groupFrames_ = groupAdmitted_ = 0;
        groupLate_ = groupCapped_ = false;
        groupAtKey_ = true;
    }
    ++groupFrames_;
    // Frames after a left-out one refer to pictures the decoder never had.
    if (frame.level == Level::KeyFramesOnly) needKeyFrame_ = true;
    if (frame.level == Level::CutGroups) {
        // Decoding this late frame would only make the next one later still:
        // the group ends here, and the backlog is read without decoding.
        if (!keyFrame && !needKeyFrame_ && frame.lagMs >= cutMs_) needKeyFrame_ = groupLate_ = true;
        // Its share of the group taken: the rest goes to the others.
        if (!keyFrame && !needKeyFrame_ && !frame.preferred && lastGroupFrames_ > 0) {
            const double fair = lowestShare ? lowestShare() : 1.0;
            if (fair < 1.0 && groupAdmitted_ >= fair * kFairShareFactor * lastGroupFrames_ + kFairShareFrames)
                needKeyFrame_ = groupCapped_ = true;
        }
    }
    if (needKeyFrame_ && !keyFrame) {
        leftOut_ = true;
        return verdict;
    }
    verdict.afterGap = keyFrame && leftOut_;
    leftOut_ = false;
    needKeyFrame_ = false;
    ++groupAdmitted_;
    verdict.admit = true;
    return verdict;
}
