#pragma once

#include <QByteArray>
#include <QtGlobal>

// One received audio frame with a copy of the driver's 28-byte frame header.
// The header's first 16-bit word (little-endian) is the codec identifier.
struct AudioFrame {
    static constexpr int kHeaderBytes = 28;
    static constexpr quint16 kCodecPcm = 136;  // already 16-bit PCM; anything else is G.711 A-law

    AudioFrame() = default;
    AudioFrame(const QByteArray& bytes, const void* frameHeader);

    quint16 codec() const { return quint16(header[0] | (header[1] << 8)); }
    void setCodec(quint16 value) {
        header[0] = quint8(value & 0xff);
        header[1] = quint8(value >> 8);
    }

    QByteArray data;
    quint8 header[kHeaderBytes] = {};
};
