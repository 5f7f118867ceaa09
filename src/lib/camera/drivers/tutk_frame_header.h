#pragma once

#include "camera/media/audio_frame.h"
#include "camera/media/received_video_frame.h"

#include <QByteArray>
#include <QtEndian>

// The 28-byte frame header of the TUTK AV channel, read into the media
// layer's records: codec (little-endian 16 bits at 0), frame flags (byte 2:
// 1 for a key frame), width and height (16 bits at 8 and 10), the flag byte
// at 16 and the capture time (32 bits at 20).
namespace TutkFrameHeader {

constexpr int kBytes = 28;

inline quint16 codec(const char* header) {
    return qFromLittleEndian<quint16>(header);
}

inline bool isAudio(const char* header) {
    const quint16 c = codec(header);
    return c == 136 || c == 138;
}

inline ReceivedVideoFrame video(const char* header, const char* data, int size, qint64 arrivedMs,
                                ReceivedVideoFrame::Cipher cipher) {
    ReceivedVideoFrame f;
    f.data = reinterpret_cast<const uint8_t*>(data);
    f.size = size;
    f.keyFrame = quint8(header[2]) == 1;
    f.flag = (quint8(header[16]) & 1) != 0;
    f.timestamp = qFromLittleEndian<quint32>(header + 20);
    f.width = qFromLittleEndian<quint16>(header + 8);
    f.height = qFromLittleEndian<quint16>(header + 10);
    f.arrivedMs = arrivedMs;
    f.cipher = cipher;
    return f;
}

// A sound frame of the AV channel: enciphered in the audio layout (short
// frames pass plain; see StreamCipher::decryptAudio).
inline AudioFrame audio(const char* header, const char* data, int size) {
    return AudioFrame(QByteArray(data, size), codec(header), qFromLittleEndian<quint32>(header + 20),
                      AudioFrame::Cipher::Audio);
}

}  // namespace TutkFrameHeader
