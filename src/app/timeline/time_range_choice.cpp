#include "app/timeline/time_range_choice.h"

#include <QtGlobal>

namespace {

// The point of [lo, hi] nearest t, and how far it is.
qint64 clampInto(qint64 t, qint64 lo, qint64 hi, qint64* distance) {
    const qint64 p = qBound(lo, t, hi);
    *distance = qAbs(p - t);
    return p;
}

}  // namespace

void TimeRangeChoice::setAreas(const QVector<TimeAreaHeader>& areas) {
    areas_.clear();
    for (const TimeAreaHeader& a : areas)
        if (a.length >= kMinSeconds) areas_.append(a);
    if (!valid_) return;
    if (areas_.isEmpty()) {
        valid_ = false;
        return;
    }
    // A new list keeps the range only where it still lies on recordings as
    // it is; a range moved behind the user's back would save something else.
    if (areas_.isEmpty() || snapStart(start_) != start_ || snapEnd(end_) != end_) valid_ = false;
}

int TimeRangeChoice::snapStart(qint64 t) const {
    // A start must have a recorded second after it: [area start, area end - 1].
    qint64 best = 0;
    qint64 best_distance = -1;
    for (const TimeAreaHeader& a : areas_) {
        qint64 d = 0;
        const qint64 p = clampInto(t, a.start, qint64(a.end()) - kMinSeconds, &d);
        if (best_distance < 0 || d < best_distance) {
            best = p;
            best_distance = d;
        }
    }
    return int(best);
}

int TimeRangeChoice::snapEnd(qint64 t) const {
    // An end must have a recorded second before it: [area start + 1, area end].
    qint64 best = 0;
    qint64 best_distance = -1;
    for (const TimeAreaHeader& a : areas_) {
        qint64 d = 0;
        const qint64 p = clampInto(t, qint64(a.start) + kMinSeconds, a.end(), &d);
        // On a tie the earlier area wins: an end between two areas closes the first.
        if (best_distance < 0 || d < best_distance) {
            best = p;
            best_distance = d;
        }
    }
    return int(best);
}

bool TimeRangeChoice::begin(int around) {
    valid_ = false;
    if (areas_.isEmpty()) return false;
    // Within the one area nearest `around`: a minute from there, or up to
    // the area's end and then back as far as the area allows.
    const int at = snapStart(around);
    for (const TimeAreaHeader& a : areas_) {
        if (at < a.start || at >= a.end()) continue;
        end_ = int(qMin<qint64>(qint64(at) + kDefaultSeconds, a.end()));
        start_ = int(qMax<qint64>(a.start, qMin<qint64>(at, qint64(end_) - kDefaultSeconds)));
        break;
    }
    valid_ = true;
    return true;
}

void TimeRangeChoice::moveStart(int t) {
    if (!valid_) return;
    int s = snapStart(t);
    // end - 1 is recorded, since an end always closes a recorded second.
    if (s >= end_) s = end_ - kMinSeconds;
    start_ = s;
}

void TimeRangeChoice::moveEnd(int t) {
    if (!valid_) return;
    int e = snapEnd(t);
    if (e <= start_) e = start_ + kMinSeconds;
    end_ = e;
}

int TimeRangeChoice::recordedWithin(const QVector<TimeAreaHeader>& areas, qint64 from, qint64 to) {
    qint64 sum = 0;
    for (const TimeAreaHeader& a : areas) {
        const qint64 lo = qMax<qint64>(a.start, from);
        const qint64 hi = qMin<qint64>(a.end(), to);
        if (hi > lo) sum += hi - lo;
    }
    return int(sum);
}
