#pragma once

#include <QMetaType>
#include <QVector>
#include <QtGlobal>

// A merged run of recordings of one kind, as the time line draws it.
struct TimeAreaHeader {
    qint32 start = 0;   // seconds since 1970-01-01 UTC
    qint32 length = 0;  // seconds
    quint8 type = 0;    // 0 plain recording, 1 motion, 2 saved

    qint32 end() const { return start + length; }
    bool operator==(const TimeAreaHeader& o) const { return start == o.start && length == o.length && type == o.type; }
};
Q_DECLARE_METATYPE(TimeAreaHeader)
Q_DECLARE_METATYPE(QVector<TimeAreaHeader>)
