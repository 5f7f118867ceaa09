/*
 * Expands G.711 A-law bytes to signed 16-bit linear samples using a 256-entry table that expand()
 * fills at compile time. It also turns audio payloads into little-endian 16-bit PCM.
 */
#include "camera/media/g711.h"

#include "camera/media/audio_frame.h"

#include <array>

namespace G711 {

namespace {

// Traced for 0x00: a is 0x55, the low nibble gives t = 80, and segment 5 gives (80 + 0x108) << 4 =
// 5504. The clear top bit makes it -5504, as the assertion below checks.
constexpr qint16 expand(quint8 value) {
    const int a = value ^ 0x55;
    int t = (a & 0x0f) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return qint16((a & 0x80) ? t : -t);
}

constexpr std::array<qint16, 256> makeTable() {
    std::array<qint16, 256> table{};
    for (int i = 0; i < 256; ++i) table[std::size_t(i)] = expand(quint8(i));
    return table;
}

constexpr std::array<qint16, 256> kTable = makeTable();
static_assert(kTable[0x00] == -5504 && kTable[0x80] == 5504, "A-law table");
static_assert(kTable[0x55] == -8 && kTable[0xd5] == 8, "A-law table");

}  // namespace

qint16 alawToLinear(quint8 alaw) {
    return kTable[alaw];
}

QByteArray decodeAudio(quint16 codec, const QByteArray& payload) {
    if (codec == AudioFrame::kCodecPcm) return payload;
    QByteArray pcm(payload.size() * 2, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const quint8*>(payload.constData());
    auto* out = reinterpret_cast<quint8*>(pcm.data());
    for (int i = 0; i < payload.size(); ++i) {
        const auto sample = quint16(kTable[in[i]]);
        // Low byte first, so the PCM is little-endian on any host.
        out[2 * i] = quint8(sample & 0xff);
        out[2 * i + 1] = quint8(sample >> 8);
    }
    return pcm;
}

}  // namespace G711
