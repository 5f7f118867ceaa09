// The three enciphered layouts of camera media: the partial video layout
// (nonce, NAL table, payload) read in both byte orders, the whole-frame video
// layout and the audio layout. Input: byte 0 picks the layout, the rest is
// the frame as it came off the wire.
#include "support/fuzz_support.h"

#include "camera/media/stream_cipher.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QByteArray key(StreamCipher::kKeyBytes, '\x5a');
    static const bool ready = StreamCipher::ensureSodium();
    if (!ready || size == 0) return 0;
    const uint8_t layout = data[0] % 4;
    // An exact-size heap copy so that ASan sees any read past the frame.
    std::vector<uint8_t> frame(data + 1, data + size);
    const int len = int(frame.size());
    const uint8_t* bytes = frame.empty() ? nullptr : frame.data();
    uint8_t* plain = nullptr;
    int plainLen = 0;
    constexpr int kPadding = 64;
    switch (layout) {
        case 0:
        case 1:
            if (StreamCipher::decryptPartialVideo(bytes, len, key, layout == 1, &plain, &plainLen, kPadding)) {
                // Every byte handed back, padding included, must be readable.
                volatile uint8_t sink = 0;
                for (int i = 0; i < plainLen + kPadding; ++i) sink ^= plain[i];
                (void)sink;
            }
            break;
        case 2:
            if (StreamCipher::decryptWholeFrame(bytes, len, &plain, &plainLen, key, kPadding)) {
                volatile uint8_t sink = 0;
                for (int i = 0; i < plainLen + kPadding; ++i) sink ^= plain[i];
                (void)sink;
            }
            break;
        default: {
            const QByteArray out = StreamCipher::decryptAudio(fuzz::bytes(frame.data(), frame.size()), key);
            if (out.size() > len) std::abort();
            break;
        }
    }
    std::free(plain);
    return 0;
}
