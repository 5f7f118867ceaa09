// The rule by which a receive thread that falls behind decodes less and
// climbs back once it keeps up, as tables of lag histories on a clock that
// only the table moves.
#include "camera/media/decode_governor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using Level = DecodeGovernor::Level;

// One frame: the clock's time, its lag, whether it is a key frame and the
// level the governor must give it.
struct Step {
    qint64 atMs;
    qint64 lagMs;
    bool key;
    Level expected;
};

struct History {
    const char* name;
    std::vector<Step> steps;
};

constexpr Level F = Level::Full;
constexpr Level L = Level::NoLoopFilter;
constexpr Level H = Level::HalfPictures;
constexpr Level N = Level::NoNonReference;
constexpr Level C = Level::CutGroups;
constexpr Level K = Level::KeyFramesOnly;

// Default rules: behind at 150 ms, far behind at 1000 ms, caught up at 40 ms
// or less, 400 ms between steps down, climbs after 1000 ms caught up,
// doubling up to 8000 ms after a relapse.
const History kHistories[] = {
    {"a stream that keeps up stays whole",
     {{0, 0, true, F}, {40, 5, false, F}, {80, 39, false, F}, {5000, 149, false, F}, {9000, 0, false, F}}},
    {"one late frame steps down one level, at most one step per settle time",
     {{0, 0, true, F},
      {500, 150, false, L},
      {600, 400, false, L},  // the step has not had its time yet
      {899, 900, false, L},
      {900, 300, false, H},
      {1300, 200, false, N},
      {1700, 200, false, C},
      {2100, 999, false, C},  // late frames now cut their groups instead
      {5000, 300, false, C},
      {5001, 1000, false, K},
      {6000, 9999, false, K}}},  // nothing below key frames only
    {"far behind goes straight to cutting groups, to key frames only when still that late after the settle time",
     {{0, 0, true, F}, {10, 1000, false, C}, {300, 2000, false, C}, {409, 1900, false, C}, {410, 1000, false, K}}},
    {"far behind from a lower level than cutting groups",
     {{0, 0, true, F}, {500, 200, false, L}, {501, 1000, false, C}}},
    {"a step down right after a climb needs no settle time",
     {{0, 0, true, F},
      {500, 200, false, L},
      {600, 0, false, L},
      {1600, 0, false, F},    // climbed
      {1601, 150, false, L},  // behind at once: back down without waiting
      {1602, 150, false, L},  // but the next step waits for this one's effect
      {2000, 150, false, L},
      {2001, 150, false, H}}},
    {"climbs one level after a second caught up, not before",
     {{0, 0, true, F}, {500, 200, false, L}, {520, 0, false, L}, {1519, 10, false, L}, {1520, 40, false, F}}},
    {"a lag neither behind nor caught up holds the level and restarts the calm",
     {{0, 0, true, F},
      {500, 200, false, L},
      {600, 0, false, L},
      {1200, 100, false, L},  // not caught up
      {1300, 0, false, L},
      {2299, 0, false, L},
      {2300, 0, false, F}}},
    {"out of key frames only at a key frame, then level by level",
     {{0, 0, true, F},
      {100, 1500, false, C},
      {500, 1500, false, K},
      {600, 0, false, K},
      {1600, 0, false, K},  // caught up long enough, but no key frame yet
      {1900, 0, false, K},
      {2000, 0, true, C},
      {2999, 0, false, C},
      {3000, 0, false, N},
      {4000, 0, false, H},
      {5000, 0, false, L},
      {6000, 0, false, F}}},
    {"a relapse soon after a climb doubles the wait for the next climb",
     {{0, 0, true, F},
      {500, 200, false, L},
      {600, 0, false, L},
      {1600, 0, false, F},    // climbed
      {2000, 200, false, L},  // 400 ms after the climb: the climb was early
      {2100, 0, false, L},
      {3100, 0, false, L},  // one second is no longer enough
      {4100, 0, false, F},
      {4500, 200, false, L},  // again: four seconds now
      {4600, 0, false, L},
      {8599, 0, false, L},
      {8600, 0, false, F}}},
    {"the wait stops doubling at its ceiling and a long calm at full level resets it",
     {{0, 0, true, F},
      // each climb followed by a relapse 400 ms later: 2, 4, 8, then 8 seconds
      {500, 200, false, L},
      {600, 0, false, L},
      {1600, 0, false, F},
      {2000, 200, false, L},
      {2100, 0, false, L},
      {4100, 0, false, F},
      {4500, 200, false, L},
      {4600, 0, false, L},
      {8600, 0, false, F},
      {9000, 200, false, L},
      {9100, 0, false, L},
      {17100, 0, false, F},
      {17500, 200, false, L},
      {17600, 0, false, L},
      {25599, 0, false, L},
      {25600, 0, false, F},
      {33600, 0, false, F},  // eight seconds of calm at full level
      {40000, 200, false, L},
      {40100, 0, false, L},
      {41100, 0, false, F}}},
};

class DecodeGovernorHistory : public testing::TestWithParam<History> {};

std::string historyName(const testing::TestParamInfo<History>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

}  // namespace

TEST_P(DecodeGovernorHistory, GivesEachFrameItsLevel) {
    qint64 now = 0;
    DecodeGovernor governor([&now] { return now; });
    for (const Step& s : GetParam().steps) {
        now = s.atMs;
        EXPECT_EQ(int(governor.onFrame(s.lagMs, s.key)), int(s.expected))
            << "frame at " << s.atMs << " ms with lag " << s.lagMs << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Histories, DecodeGovernorHistory, testing::ValuesIn(kHistories), historyName);

// Calm: caught up for the shortest wait before a climb, whatever the wait
// the stream has earned. A lag over the caught-up bound or a climb starts
// the calm anew.
TEST(DecodeGovernor, CalmAfterTheShortestWaitCaughtUp) {
    qint64 now = 0;
    DecodeGovernor governor([&now] { return now; });
    const qint64 wait = governor.rules().climbAfterMs;
    now = 1000;
    EXPECT_EQ(int(governor.onFrame(200, false)), int(Level::NoLoopFilter)) << "behind: one level down";
    EXPECT_FALSE(governor.calm());
    now = 1100;
    governor.onFrame(0, false);
    now = 1100 + wait - 1;
    EXPECT_FALSE(governor.calm());
    now = 1100 + wait;
    EXPECT_TRUE(governor.calm());
    governor.onFrame(60, false);  // neither behind nor caught up
    EXPECT_FALSE(governor.calm());
    now += 10;
    governor.onFrame(0, false);
    now += wait;
    EXPECT_TRUE(governor.calm());
    EXPECT_EQ(int(governor.onFrame(0, false)), int(Level::Full)) << "the climb";
    EXPECT_FALSE(governor.calm());
}
