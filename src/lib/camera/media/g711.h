#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace G711 {

// ITU-T G.711 A-law expansion: byte to signed 16-bit linear sample.
qint16 alawToLinear(quint8 alaw);

// The codec rule of both audio chains: codec 136 is 16-bit PCM, returned
// unchanged; anything else is A-law, expanded to twice its length of
// little-endian 16-bit samples.
QByteArray decodeAudio(quint16 codec, const QByteArray& payload);

}  // namespace G711
