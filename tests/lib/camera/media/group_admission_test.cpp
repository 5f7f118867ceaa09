// Which frames of a stream's groups of pictures are decoded at each decode
// level, and the share of a group the stream reports, as one table of frame
// histories under the governor's default rules (a group begins behind at
// 150 ms of lag, a frame 250 ms late ends its group).
#include "camera/media/group_admission.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Level = DecodeGovernor::Level;

constexpr Level F = Level::Full;
constexpr Level N = Level::NoNonReference;
constexpr Level C = Level::CutGroups;
constexpr Level K = Level::KeyFramesOnly;
constexpr double kNone = -1;  // no share reported

// One frame: whether it is a key frame, its lag, its level, the lowest share
// another stream reported, and the verdict: admitted, after a gap, the share
// reported.
struct Step {
    bool key;
    qint64 lagMs;
    Level level;
    double lowest;
    bool admit;
    bool afterGap;
    double share;
};

struct History {
    const char* name;
    bool preferred;
    std::vector<Step> steps;
};

const History kHistories[] = {
    {"every frame at full level; a whole group reports 1, the stream's first reports nothing",
     false,
     {{true, 0, F, 1, true, false, kNone},
      {false, 0, F, 1, true, false, kNone},
      {true, 0, F, 1, true, false, kNone},  // the first group began with the stream
      {false, 0, F, 1, true, false, kNone},
      {true, 0, F, 1, true, false, 1.0}}},
    {"key frames only: the rest is left out and the key frame after them follows a gap",
     false,
     {{true, 0, K, 1, true, false, kNone},
      {false, 0, K, 1, false, false, kNone},
      {false, 0, K, 1, false, false, kNone},
      {true, 0, K, 1, true, true, kNone},
      {true, 0, K, 1, true, false, 1.0}}},
    {"back from key frames only, decoding waits for a key frame",
     false,
     {{true, 0, K, 1, true, false, kNone},
      {false, 0, K, 1, false, false, kNone},
      {false, 0, F, 1, false, false, kNone},
      {true, 0, F, 1, true, true, kNone},
      {false, 0, F, 1, true, false, kNone}}},
    {"a late frame only cuts groups from cutting groups on",
     false,
     {{true, 0, N, 1, true, false, kNone}, {false, 900, N, 1, true, false, kNone}}},
    {"a late frame ends its group, whose share is reported at the next key frame",
     false,
     {{true, 0, C, 1, true, false, kNone},
      {true, 0, C, 1, true, false, kNone},
      {false, 0, C, 1, true, false, kNone},
      {false, 249, C, 1, true, false, kNone},
      {false, 250, C, 1, false, false, kNone},
      {false, 0, C, 1, false, false, kNone},
      {true, 0, C, 1, true, true, 0.6}}},  // 3 of 5
    {"a late group of the preferred stream reports 1",
     true,
     {{true, 0, C, 1, true, false, kNone},
      {true, 0, C, 1, true, false, kNone},
      {false, 300, C, 1, false, false, kNone},
      {true, 0, C, 1, true, true, 1.0}}},
    {"a group whose key frame came behind reports nothing",
     false,
     {{true, 0, C, 1, true, false, kNone},
      {true, 150, C, 1, true, false, kNone},
      {false, 300, C, 1, false, false, kNone},
      {true, 0, C, 1, true, true, kNone}}},
    {"a stream held to its fair share ends the group there and reports nothing",
     false,
     {{true, 0, C, 0.25, true, false, kNone},
      {false, 0, C, 0.25, true, false, kNone},
      {false, 0, C, 0.25, true, false, kNone},
      {false, 0, C, 0.25, true, false, kNone},
      // the last group had 4 frames: 0.25 * 1.5 * 4 + 2 = 3.5 admitted at most
      {true, 0, C, 0.25, true, false, kNone},
      {false, 0, C, 0.25, true, false, kNone},
      {false, 0, C, 0.25, true, false, kNone},
      {false, 0, C, 0.25, true, false, kNone},
      {false, 0, C, 0.25, false, false, kNone},
      {true, 0, C, 0.25, true, true, kNone}}},
    {"without a group before it, no share holds the stream",
     false,
     {{true, 0, C, 0.1, true, false, kNone},
      {false, 0, C, 0.1, true, false, kNone},
      {false, 0, C, 0.1, true, false, kNone},
      {false, 0, C, 0.1, true, false, kNone}}},
    {"the preferred stream is never held to a share",
     true,
     {{true, 0, C, 0.1, true, false, kNone},
      {false, 0, C, 0.1, true, false, kNone},
      {true, 0, C, 0.1, true, false, kNone},
      {false, 0, C, 0.1, true, false, kNone},
      {false, 0, C, 0.1, true, false, kNone},
      {false, 0, C, 0.1, true, false, kNone}}},
    {"nor is any stream while every other decodes whole groups",
     false,
     {{true, 0, C, 1, true, false, kNone},
      {false, 0, C, 1, true, false, kNone},
      {true, 0, C, 1, true, false, kNone},
      {false, 0, C, 1, true, false, kNone},
      {false, 0, C, 1, true, false, kNone},
      {false, 0, C, 1, true, false, kNone}}},
};

TEST(GroupAdmissionTest, AdmitsAndReportsEachHistory) {
    for (const History& history : kHistories) {
        SCOPED_TRACE(history.name);
        GroupAdmission admission;
        int index = 0;
        for (const Step& step : history.steps) {
            SCOPED_TRACE(index++);
            const GroupAdmission::Verdict verdict =
                admission.onFrame({step.key, step.lagMs, step.level, history.preferred}, [&] { return step.lowest; });
            EXPECT_EQ(verdict.admit, step.admit);
            EXPECT_EQ(verdict.afterGap, step.afterGap);
            EXPECT_EQ(verdict.reportShare, step.share != kNone);
            if (verdict.reportShare && step.share != kNone) {
                EXPECT_DOUBLE_EQ(verdict.share, step.share);
            }
        }
    }
}

}  // namespace
