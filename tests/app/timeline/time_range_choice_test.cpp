/*
 * Checks the range logic behind saving part of the recordings: where a new range starts, how its
 * handles are kept on recorded time and apart, and how many recorded seconds it covers. Each test
 * starts from kAreas, two areas with a gap between them, through chosen(). chosen() sets the areas
 * before begin so the range can be placed on them.
 */
#include "app/timeline/time_range_choice.h"

#include <gtest/gtest.h>

namespace {

// Two recorded areas with a 100 s gap: [1000, 1300) and [1400, 1500).
const QVector<TimeAreaHeader> kAreas = {{1000, 300, 0}, {1400, 100, 1}};

TimeRangeChoice chosen(int around) {
    TimeRangeChoice c;
    c.setAreas(kAreas);
    c.begin(around);
    return c;
}

}  // namespace

TEST(TimeRangeChoice, BeginsOnRecordedTime) {
    // A new range is one minute (60 s) of recording. Near an area's end it is moved back to end
    // there, so 1280 gives 1240..1300. In a gap it goes to the nearer area: 1320 is 20 s from 1300
    // but 80 s from 1400, while 1390 is only 10 s from 1400.
    struct Case {
        int around;
        int start, end;
        const char* what;
    } cases[] = {
        {1100, 1100, 1160, "inside an area: a minute from the cursor"},
        {1280, 1240, 1300, "near an area's end: the last minute of the area"},
        {1320, 1240, 1300, "in a gap nearer the earlier area: its last minute"},
        {1390, 1400, 1460, "in a gap nearer the later area: from its start"},
        {900, 1000, 1060, "before everything: from the first recording"},
        {5000, 1440, 1500, "from live: the last minute of the recordings"},
        {1410, 1410, 1470, "a minute fits before the area's end"},
        {1480, 1440, 1500, "an area of less than a minute after the cursor: back from its end"},
    };
    for (const Case& c : cases) {
        const TimeRangeChoice r = chosen(c.around);
        ASSERT_TRUE(r.isValid()) << c.what;
        EXPECT_EQ(r.start(), c.start) << c.what;
        EXPECT_EQ(r.end(), c.end) << c.what;
        EXPECT_GE(r.recordedSeconds(), TimeRangeChoice::kMinSeconds) << c.what;
    }
}

TEST(TimeRangeChoice, NothingRecordedNoRange) {
    TimeRangeChoice c;
    // Without areas, begin fails and leaves no range, and a zero-length area counts as no
    // recording.
    EXPECT_FALSE(c.begin(1000));
    EXPECT_FALSE(c.isValid());
    c.setAreas({{1000, 0, 0}});
    EXPECT_FALSE(c.begin(1000)) << "an area without length holds nothing to save";
}

// The handles never leave recorded time and never cross.
TEST(TimeRangeChoice, HandlesStayOnRecordingsAndApart) {
    // Each case moves one handle of the 1100..1160 range. The end is exclusive, so an end in the
    // gap nearer the second area (1370) becomes 1401 to keep that area's first second. The handles
    // always stay at least one second apart.
    struct Case {
        bool start_handle;
        int to;
        int start, end;
        const char* what;
    } cases[] = {
        {true, 1050, 1050, 1160, "start back inside the area"},
        {true, 500, 1000, 1160, "start before the first recording stops at it"},
        {true, 1159, 1159, 1160, "start up to one second before the end"},
        {true, 1400, 1159, 1160, "start dragged past the end stops one second before it"},
        {false, 1450, 1100, 1450, "end over the gap into the next area"},
        {false, 1340, 1100, 1300, "end in the gap nearer the first area closes it"},
        {false, 1370, 1100, 1401, "end in the gap nearer the second area: its first second"},
        {false, 9000, 1100, 1500, "end beyond the recordings stops at their end"},
        {false, 1000, 1100, 1101, "end dragged before the start stops one second after it"},
    };
    for (const Case& c : cases) {
        TimeRangeChoice r = chosen(1100);
        if (c.start_handle)
            r.moveStart(c.to);
        else
            r.moveEnd(c.to);
        EXPECT_EQ(r.start(), c.start) << c.what;
        EXPECT_EQ(r.end(), c.end) << c.what;
        EXPECT_LT(r.start(), r.end()) << c.what;
    }
}

TEST(TimeRangeChoice, RecordedSecondsSkipTheGaps) {
    TimeRangeChoice r = chosen(1100);
    r.moveEnd(1450);
    r.moveStart(1250);
    // 1250..1300 gives 50 s and 1400..1450 gives another 50 s. Over all time the areas hold 300 +
    // 100 s.
    EXPECT_EQ(r.recordedSeconds(), 50 + 50) << "the gap between the areas is not recorded";
    EXPECT_EQ(TimeRangeChoice::recordedWithin(kAreas, 0, 10000), 400);
    EXPECT_EQ(TimeRangeChoice::recordedWithin(kAreas, 1300, 1400), 0);
}

TEST(TimeRangeChoice, NewAreasKeepARangeThatStillFits) {
    TimeRangeChoice r = chosen(1100);
    r.setAreas({{1000, 300, 0}, {1400, 100, 1}, {1600, 50, 0}});
    EXPECT_TRUE(r.isValid());
    EXPECT_EQ(r.start(), 1100);
    EXPECT_EQ(r.end(), 1160);
    // The range stays valid only while its start and end still lie on recorded time in the new
    // areas.
    r.setAreas({{1400, 100, 1}});
    EXPECT_FALSE(r.isValid()) << "the recordings under the range went away";
    r = chosen(1100);
    r.setAreas({{1000, 130, 0}});
    EXPECT_FALSE(r.isValid()) << "the end is no longer recorded: the range would change";
}
