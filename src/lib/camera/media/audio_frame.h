#pragma once

#include <QByteArray>
#include <QtGlobal>

// One received audio frame, described without either P2P library's header.
struct AudioFrame {
    static constexpr quint16 kCodecPcm = 136;  // already 16-bit PCM; anything else is G.711 A-law

    AudioFrame() = default;
    AudioFrame(const QByteArray& bytes, quint16 frameCodec, quint32 captureTime = 0)
        : data(bytes), codec(frameCodec), timestamp(captureTime) {}

    QByteArray data;
    quint16 codec = 0;
    quint32 timestamp = 0;  // the camera's capture time, seconds since 1970-01-01 UTC
};
