#pragma once

#include <QByteArray>
#include <QtGlobal>

// A copy of one plain encoded key frame, kept by the receive side for the
// tile that asked for the camera's current picture.
struct ULOVideoFrame {
    ULOVideoFrame() = default;
    ULOVideoFrame(const void* bytes, int bytesSize, int pictureWidth, int pictureHeight);

    QByteArray data;
    qint32 size = 0;
    qint32 width = 0;
    qint32 height = 0;
};
