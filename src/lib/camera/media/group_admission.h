#pragma once

#include "camera/media/decode_governor.h"

#include <QtGlobal>

#include <functional>

// Which frames of a stream's groups of pictures are decoded, given the
// decode level the stream has for the frame (see DecodeGovernor and
// DecodeLevelBoard). At key frames only, every frame but a key frame is left
// out. While cutting groups, a frame that comes cutMs late is refused with
// the rest of its group, and a stream that is not preferred also ends a
// group once it has decoded more of it than kFairShareFactor times the
// lowest share of a group another stream decoded, plus kFairShareFrames: the
// processor it leaves goes to the streams that fall behind sooner, so that
// no tile paints many times more pictures than another. After a frame left
// out, decoding starts again at a key frame. At each key frame the group
// that ended tells the share of it the stream decoded, when it says what
// the processor gave the stream. Pure logic; one thread.
class GroupAdmission {
public:
    static constexpr double kFairShareFactor = 1.5;
    static constexpr int kFairShareFrames = 2;

    struct Frame {
        bool keyFrame = false;
        qint64 lagMs = 0;  // how far the frame is behind live, at most
        DecodeGovernor::Level level = DecodeGovernor::Level::Full;
        bool preferred = false;  // the stream of the tile the user looks at
    };

    struct Verdict {
        bool admit = false;  // the frame is decoded
        // The key frame follows frames left out: the decoder may start anew.
        bool afterGap = false;
        // The group that ended at this key frame tells a share (0 to 1; 1:
        // decoded whole, or preferred) for the board.
        bool reportShare = false;
        double share = 1.0;
    };

    // The lowest share of a group another stream decoded (1 when none did);
    // asked only when a group may be held to its fair share.
    using LowestShare = std::function<double()>;

    // rules: the governor's, for its behindMs and cutMs.
    explicit GroupAdmission(const DecodeGovernor::Rules& rules = {});

    Verdict onFrame(const Frame& frame, const LowestShare& lowestShare);

private:
    const qint64 behindMs_;
    const qint64 cutMs_;
    bool needKeyFrame_ = false;
    bool leftOut_ = false;  // frames were left out since the last admitted one
    // The group of pictures under way and the one before.
    bool groupAtKey_ = false;   // the group began at a key frame (not with the stream)
    bool groupBehind_ = false;  // it is the stream's first or its key frame came late
    int groupFrames_ = 0;       // frames of the group so far
    int groupAdmitted_ = 0;     // of them admitted
    bool groupLate_ = false;    // the group ended at a late frame
    bool groupCapped_ = false;  // or at its fair share
    int lastGroupFrames_ = 0;
};
