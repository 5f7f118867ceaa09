// How far behind live a numbered frame is judged to be: camera streams
// sent on their pace, taken by a receive thread at the times a case says,
// with the bound the thread knows (the time since it found the side empty).
#include "camera/media/frame_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr qint64 kFrameMs = 40;  // a camera at 25 frames a second

TEST(FramePace, WithoutNumbersTheBoundIsTheAnswer) {
    FramePace pace;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(pace.lag(-1, i * kFrameMs, 250 + i), 250 + i);
    EXPECT_EQ(pace.lag(-1, 0, -5), 0);
}

TEST(FramePace, BeforeThePaceIsKnownTheBoundIsTheAnswer) {
    FramePace pace;
    // The stream's first second, the thread 30 ms behind and never finding
    // the side empty: nothing yet tells the pace.
    EXPECT_EQ(pace.lag(0, 0, 0), 0);
    for (int i = 1; i < 25; ++i) EXPECT_EQ(pace.lag(i, i * kFrameMs + 30, i * kFrameMs + 30), i * kFrameMs + 30);
    EXPECT_EQ(pace.frameMs(), 0);
}

struct Case {
    const char* name;
    std::function<qint64(int)> takenAt;  // when the thread takes frame i (from frame 100 on)
    qint64 lastLagAtLeast;
    qint64 lastLagAtMost;
};

class FramePaceAfterAnchors : public ::testing::TestWithParam<Case> {};

TEST_P(FramePaceAfterAnchors, JudgesTheLastFrame) {
    const Case& c = GetParam();
    FramePace pace;
    // Four seconds on time teach the pace; then the case's thread.
    qint64 emptyAt = 0;
    qint64 lag = -1;
    for (int i = 0; i < 300; ++i) {
        const qint64 arrived = i * kFrameMs;
        const qint64 taken = i < 100 ? arrived + 2 : std::max(arrived, c.takenAt(i));
        if (i < 100) emptyAt = taken - 2;
        lag = pace.lag(i, taken, taken - emptyAt);
        EXPECT_LE(lag, taken - emptyAt) << "frame " << i;
        EXPECT_GE(lag, 0) << "frame " << i;
    }
    EXPECT_NEAR(pace.frameMs(), kFrameMs, 0.5);
    EXPECT_GE(lag, c.lastLagAtLeast);
    EXPECT_LE(lag, c.lastLagAtMost);
}

INSTANTIATE_TEST_SUITE_P(Threads, FramePaceAfterAnchors,
                         ::testing::Values(
                             // Busy beside other cameras, it keeps pace a few milliseconds late and
                             // never finds the side empty: eight seconds later it is not behind.
                             Case{"KeepingPaceJustLate", [](int i) { return i * kFrameMs + 8; }, 0, 20},
                             // A frame every 50 ms against 40: 200 frames later, 2 s behind.
                             Case{"FallingBehind", [](int i) { return 100 * kFrameMs + (i - 100) * 50; }, 1900, 2100},
                             // Far behind once, for a second, then back on the pace but never
                             // empty: still that second behind.
                             Case{"BehindAndStayingThere", [](int i) { return i * kFrameMs + 1000; }, 990, 1010}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FramePace, JitteryArrivalsStillGiveThePace) {
    FramePace pace;
    // Half a minute of frames taken on time, each up to 14 ms late off the
    // network, then ten seconds of keeping pace 8 ms late, never empty.
    unsigned jitter = 12345;
    int i = 0;
    for (; i < 750; ++i) {
        jitter = jitter * 1103515245u + 12345u;
        const qint64 late = (jitter >> 16) % 15;
        pace.lag(i, i * kFrameMs + late, late);
    }
    const qint64 from = i * kFrameMs;
    qint64 worst = 0;
    for (; i < 1000; ++i) {
        const qint64 taken = i * kFrameMs + 8;
        worst = std::max(worst, pace.lag(i, taken, taken - from + 20));
    }
    EXPECT_LE(worst, 40);
}

TEST(FramePace, NumbersBeginningAgainForgetThePace) {
    FramePace pace;
    for (int i = 0; i < 100; ++i) pace.lag(5000 + i, i * kFrameMs, 0);
    ASSERT_GT(pace.frameMs(), 0);
    // A new stream numbered from 0, taken late from the start.
    EXPECT_EQ(pace.lag(0, 100 * kFrameMs + 300, 300), 300);
    EXPECT_EQ(pace.frameMs(), 0);
}

TEST(FramePace, ASlowerCameraIsLearned) {
    FramePace pace;
    // 25 frames a second, then 15 (a camera at night).
    qint64 t = 0;
    int i = 0;
    for (; i < 100; ++i, t += kFrameMs) pace.lag(i, t, 0);
    for (int n = 0; n < 300; ++n, ++i, t += 66) pace.lag(i, t, 0);
    EXPECT_NEAR(pace.frameMs(), 66, 2);
    // Kept up just late, never empty, for 100 frames: not behind.
    qint64 lag = 0;
    for (int n = 0; n < 100; ++n, ++i, t += 66) lag = pace.lag(i, t + 10, 10 + 66 * n);
    EXPECT_LE(lag, 40);
}

}  // namespace
