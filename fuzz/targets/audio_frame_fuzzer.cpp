// The audio frame path: the frame header's codec word, the audio cipher
// layout and the G.711 / PCM rule. Input: the 28-byte frame header, then the
// frame as received; byte 0 of the header's last word says whether the
// camera enciphers its media.
#include "support/fuzz_support.h"

#include "camera/drivers/tutk_frame_header.h"
#include "camera/media/audio_frame.h"
#include "camera/media/g711.h"
#include "camera/media/stream_cipher.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    static const QByteArray key(StreamCipher::kKeyBytes, '\x21');
    if (!StreamCipher::ensureSodium()) return 0;
    fuzz::Input in(data, size);
    const QByteArray header = in.take(TutkFrameHeader::kBytes);
    if (header.size() < TutkFrameHeader::kBytes) return 0;
    const bool enciphered = header.at(TutkFrameHeader::kBytes - 4) & 1;
    QByteArray payload = in.rest();
    if (enciphered) payload = StreamCipher::decryptAudio(payload, key);
    const AudioFrame frame = TutkFrameHeader::audio(header.constData(), payload.constData(), payload.size());
    const QByteArray pcm = G711::decodeAudio(frame.codec, frame.data);
    const int expected = frame.codec == AudioFrame::kCodecPcm ? frame.data.size() : 2 * frame.data.size();
    if (pcm.size() != expected) std::abort();
    return 0;
}
