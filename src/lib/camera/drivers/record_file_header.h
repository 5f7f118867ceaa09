#pragma once

#include <QMetaType>
#include <QVector>
#include <QtGlobal>

// One recorded stretch on a camera's memory card, kept exactly as the camera
// sends it: two little-endian 32-bit words.
struct RecordFileHeader {
    quint32 start = 0;  // seconds since 1970-01-01 UTC; 0: skipped by the timeline
    quint8 length = 0;  // seconds
    quint8 marker1 = 0;
    quint8 marker2 = 0;
    quint8 reserved = 0;
};
static_assert(sizeof(RecordFileHeader) == 8, "RecordFileHeader is 8 bytes on the wire");
Q_DECLARE_METATYPE(RecordFileHeader)
Q_DECLARE_METATYPE(QVector<RecordFileHeader>)
