#include "app/timeline/time_line_model.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

RecordFileHeader rec(quint32 start, quint8 length, quint8 motion = 0, quint8 saved = 0) {
    RecordFileHeader r;
    r.start = start;
    r.length = length;
    r.marker1 = motion;
    r.marker2 = saved;
    return r;
}

TEST(TimeLineModel, JudgeColor) {
    EXPECT_EQ(TimeLineModel::judgeColor(false, false), 0);
    EXPECT_EQ(TimeLineModel::judgeColor(true, false), 1);
    EXPECT_EQ(TimeLineModel::judgeColor(false, true), 2);
    EXPECT_EQ(TimeLineModel::judgeColor(true, true), 2);  // saved wins
}

// Two recordings with a gap between them: [1000, 1060) and [2000, 2100).
TEST(TimeLineModel, LocateTable) {
    const QVector<RecordFileHeader> records = {rec(1000, 60), rec(2000, 100)};
    struct Case {
        int t;
        int start;
        int offset;
        const char* what;
    } cases[] = {
        {10, 1000, 0, "before the first recording: its start"},
        {999, 1000, 0, "just before the first recording"},
        {1000, 1000, 0, "at the first recording's start"},
        {1030, 1000, 30, "inside the first recording"},
        {1059, 1000, 59, "last second of the first recording"},
        {1060, 2000, 0, "at the end of the first: the gap, so the next from its start"},
        {1500, 2000, 0, "in the gap: the later recording from its beginning"},
        {2099, 2000, 99, "last second of the last recording"},
        {2100, 0, 0, "at the end of the last: live"},
        {99999, 0, 0, "after the last: live"},
    };
    for (const Case& c : cases) {
        const TimeLineModel::PlaySpot spot = TimeLineModel::locate(records, c.t);
        EXPECT_EQ(spot.start, c.start) << c.what;
        EXPECT_EQ(spot.offset, c.offset) << c.what;
    }
    EXPECT_EQ(TimeLineModel::locate({}, 1234).start, 0) << "no recordings: live";
}

TEST(TimeLineModel, MergesAdjacentRecordingsOfOneType) {
    const QVector<RecordFileHeader> records = TimeLineModel::usableRecords({
        rec(1000, 60),         // plain
        rec(1060, 60),         // plain, adjacent: merged
        rec(1120, 30, 1),      // motion, adjacent but another type: new area
        rec(1150, 30, 1),      // motion, adjacent: merged
        rec(1181, 10, 1),      // motion, one second gap: new area
        rec(1191, 255, 1, 1),  // saved wins over motion: new area
        rec(1446, 255, 0, 1),  // saved, adjacent: merged; full-byte length
    });
    QVector<TimeAreaHeader> areas;
    QVector<QDate> dates;
    TimeLineModel::buildAreas(records, &areas, &dates);
    const QVector<TimeAreaHeader> expected = {
        {1000, 120, 0},
        {1120, 60, 1},
        {1181, 10, 1},
        {1191, 510, 2},
    };
    EXPECT_EQ(areas, expected);
}

TEST(TimeLineModel, SkipsEmptyAndOutOfRangeEntriesAndPutsRecordingsInOrder) {
    const QVector<RecordFileHeader> records =
        TimeLineModel::usableRecords({rec(2000, 10), rec(0, 50), rec(1990, 10), rec(0, 0),
                                      // Ending beyond signed 32-bit time: cannot be placed or played.
                                      rec(0x7FFFFFF0u, 255), rec(0xFFFFFFF0u, 5)});
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].start, 1990u);
    QVector<TimeAreaHeader> areas;
    QVector<QDate> dates;
    TimeLineModel::buildAreas(records, &areas, &dates);
    const QVector<TimeAreaHeader> expected = {{1990, 20, 0}};
    EXPECT_EQ(areas, expected);
    // A time in the skipped entry's place is not taken for a recording.
    EXPECT_EQ(TimeLineModel::locate(records, 30).start, 1990);
    // The last stretch that still ends within signed 32-bit time is kept.
    EXPECT_EQ(TimeLineModel::usableRecords({rec(0x7FFFFF00u, 255)}).size(), 1);
}

TEST(TimeLineModel, CollectsLocalDaysOfStartAndEnd) {
    const QDate day1(2026, 3, 14);
    const quint32 before_midnight = quint32(QDateTime(day1, QTime(23, 59, 0)).toSecsSinceEpoch());
    const quint32 next_noon = quint32(QDateTime(day1.addDays(1), QTime(12, 0, 0)).toSecsSinceEpoch());
    const quint32 later = quint32(QDateTime(day1.addDays(3), QTime(8, 0, 0)).toSecsSinceEpoch());
    QVector<TimeAreaHeader> areas;
    QVector<QDate> dates;
    // The first recording runs over midnight: both days are listed once.
    TimeLineModel::buildAreas({rec(before_midnight, 120), rec(next_noon, 10), rec(later, 10)}, &areas, &dates);
    const QVector<QDate> expected = {day1, day1.addDays(1), day1.addDays(3)};
    EXPECT_EQ(dates, expected);
    EXPECT_EQ(areas.size(), 3);
}

TEST(TimeLineModel, EmptyListGivesNoAreasAndNoDays) {
    QVector<TimeAreaHeader> areas = {{1, 2, 0}};
    QVector<QDate> dates = {QDate(2020, 1, 1)};
    TimeLineModel::buildAreas({}, &areas, &dates);
    EXPECT_TRUE(areas.isEmpty());
    EXPECT_TRUE(dates.isEmpty());
}

}  // namespace
