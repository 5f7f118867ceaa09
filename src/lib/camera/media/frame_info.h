#pragma once

#include <QMetaType>
#include <QtGlobal>

// The record that travels with each decoded image.
struct FrameInfo {
    quint32 timestamp = 0;  // capture time, seconds since 1970-01-01 UTC
    bool flag = false;      // bit 0 of the driver's frame flag byte
    qint32 width = 0;
    qint32 height = 0;
    qint64 receivedMs = 0;  // steady clock (FrameStats::nowMs) when the frame came off the network
};
Q_DECLARE_METATYPE(FrameInfo)
