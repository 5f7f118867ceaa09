#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

// A copy of one plain encoded key frame, kept by the receive side for the
// tile that asked for the camera's current picture. A value: the bytes are
// implicitly shared, so the receive thread and any receiver of a queued
// signal each hold their own reference and nobody frees it under another.
struct ULOVideoFrame {
    ULOVideoFrame() = default;
    ULOVideoFrame(const void* bytes, int bytesSize, int pictureWidth, int pictureHeight);

    bool isNull() const { return data.isEmpty(); }

    QByteArray data;
    qint32 size = 0;
    qint32 width = 0;
    qint32 height = 0;
};
Q_DECLARE_METATYPE(ULOVideoFrame)
