/*
 * Turns the camera's list of recordings into what the timeline shows and plays. usableRecords
 * filters the list and sorts it by start, and both buildAreas and locate walk the list in that
 * order. Nothing is kept between calls.
 */
#include "app/timeline/time_line_model.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

int TimeLineModel::judgeColor(bool motioned, bool saved) {
    // Saved wins over motion, so a saved motion recording is type 2.
    if (saved) return 2;
    if (motioned) return 1;
    return 0;
}

QVector<RecordFileHeader> TimeLineModel::usableRecords(const QVector<RecordFileHeader>& records) {
    QVector<RecordFileHeader> out;
    out.reserve(records.size());
    for (const RecordFileHeader& r : records) {
        // Times on the scale and in play requests are signed 32-bit seconds;
        // a stretch that does not end within them cannot be placed or played.
        if (r.start != 0 && qint64(r.start) + r.length <= std::numeric_limits<qint32>::max()) out.append(r);
    }
    // The camera sends its list oldest first; a list out of order would make
    // the walks below merge the wrong stretches and miss gaps.
    std::stable_sort(out.begin(), out.end(),
                     [](const RecordFileHeader& a, const RecordFileHeader& b) { return a.start < b.start; });
    return out;
}

static QDate localDate(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).date();
}

void TimeLineModel::buildAreas(const QVector<RecordFileHeader>& records, QVector<TimeAreaHeader>* areas,
                               QVector<QDate>* dates) {
    areas->clear();
    dates->clear();
    bool open = false;
    TimeAreaHeader area;
    for (const RecordFileHeader& r : records) {
        const qint64 start = r.start;
        const qint64 end = start + r.length;
        const QDate first = localDate(start);
        const QDate last = localDate(end);
        // Only the days of each recording's start and end second are added, each once, in the
        // order met.
        if (!dates->contains(first)) dates->append(first);
        if (!dates->contains(last)) dates->append(last);

        const quint8 type = quint8(judgeColor(r.marker1 == 1, r.marker2 == 1));
        // A recording extends the open area only when its type matches and it begins exactly where
        // the area ends. 100+60 and 160+40 of one type make one area 100+100; a one-second gap
        // starts a new area.
        if (open && area.type == type && qint64(area.start) + area.length == start) {
            area.length += r.length;
            continue;
        }
        if (open) areas->append(area);
        area.start = qint32(r.start);
        area.length = r.length;
        area.type = type;
        open = true;
    }
    if (open) areas->append(area);
}

TimeLineModel::PlaySpot TimeLineModel::locate(const QVector<RecordFileHeader>& records, int timestamp) {
    PlaySpot spot;
    if (records.isEmpty()) return spot;
    const qint64 t = timestamp;
    const RecordFileHeader& last = records.last();
    // A time at or after the end of the last recording means live (start 0).
    if (t >= qint64(last.start) + last.length) return spot;

    // previous_end starts at 0, so a time before the first recording plays from that recording's
    // start. Example with recordings 1000+60 and 1100+60: 1070 gives start 1100 offset 0, 1120
    // gives start 1100 offset 20, and 1160 gives live.
    qint64 previous_end = 0;
    for (const RecordFileHeader& r : records) {
        const qint64 start = r.start;
        const qint64 end = start + r.length;
        if (t >= previous_end && t < start) {
            spot.start = int(start);
            return spot;
        }
        if (t >= start && t < end) {
            spot.start = int(start);
            spot.offset = int(t - start);
            return spot;
        }
        previous_end = end;
    }
    // Reached only when the time lies in no gap and no recording, such as a time before 1970. The
    // result is then live.
    return spot;
}
