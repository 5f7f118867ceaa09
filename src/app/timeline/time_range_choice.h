#pragma once

#include "app/timeline/time_area_header.h"

#include <QVector>

// A start and an end chosen on the recorded areas of the time line, for
// saving that stretch of the memory card. Both ends stay on recorded time:
// the start on a second that is recorded, the end just after one, so the
// range always holds at least one recorded second. Gaps inside the range
// are allowed (the camera skips them when it plays the range back).
class TimeRangeChoice {
public:
    static constexpr int kDefaultSeconds = 60;
    static constexpr int kMinSeconds = 1;

    void setAreas(const QVector<TimeAreaHeader>& areas);
    const QVector<TimeAreaHeader>& areas() const { return areas_; }

    // Places a range of about kDefaultSeconds of recording at the recorded
    // time nearest `around` (ending at the last recording when `around` is
    // past it). False, and no range, when nothing is recorded.
    bool begin(int around);
    void clear() { valid_ = false; }

    bool isValid() const { return valid_; }
    int start() const { return start_; }
    int end() const { return end_; }

    // Move one end to the recorded time nearest t; an end pushed over the
    // other stops one second before it.
    void moveStart(int t);
    void moveEnd(int t);

    // Seconds of recording between start and end.
    int recordedSeconds() const { return recordedWithin(areas_, start_, end_); }

    static int recordedWithin(const QVector<TimeAreaHeader>& areas, qint64 from, qint64 to);

private:
    int snapStart(qint64 t) const;
    int snapEnd(qint64 t) const;

    QVector<TimeAreaHeader> areas_;
    int start_ = 0;
    int end_ = 0;
    bool valid_ = false;
};
