#pragma once

#include <QByteArray>
#include <QtGlobal>

// One received sound frame, described without either P2P library's header:
// what a driver hands the sound sink.
struct AudioFrame {
    static constexpr quint16 kCodecPcm = 136;  // already 16-bit PCM; anything else is G.711 A-law

    enum class Cipher {
        None,   // plain, as the NESK library delivers it
        Audio,  // the stream cipher's audio layout under the session key (see StreamCipher::decryptAudio)
    };

    AudioFrame() = default;
    AudioFrame(const QByteArray& bytes, quint16 frameCodec, quint32 captureTime = 0, Cipher frameCipher = Cipher::None,
               int frameRate = 0)
        : data(bytes), codec(frameCodec), timestamp(captureTime), cipher(frameCipher), sampleRate(frameRate) {}

    QByteArray data;
    quint16 codec = 0;
    quint32 timestamp = 0;  // the camera's capture time, seconds since 1970-01-01 UTC
    Cipher cipher = Cipher::None;
    int sampleRate = 0;  // the rate the camera states for the frame; 0 when it states none
};
