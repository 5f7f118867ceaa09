/*
 * Deciphers camera media frames with ChaCha20 from libsodium, taking the 8-byte nonce from the
 * start of each frame. For the partial video layout it reads the NAL count and the offset table,
 * copies the payload after them, and XORs chosen 16-byte blocks of each NAL unit with one
 * key-stream block. The whole-frame and audio layouts XOR every byte after the nonce with the key
 * stream. Video results are new malloc buffers with zeroed padding after the plain bytes, so the
 * caller owns them and must free() them.
 */
#include "camera/media/stream_cipher.h"

#include <QtGlobal>

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace StreamCipher {

namespace {

constexpr int kBlock = 16;      // bytes enciphered per block of the partial layout
constexpr int kSkip = 32;       // plain bytes at the start of each NAL unit
constexpr int kStride = 160;    // distance between two enciphered blocks
// The count is the single byte at index 8, so it ranges from 0 to 255.
constexpr int kHeadBytes = 9;   // nonce and NAL count
constexpr int kEntryBytes = 8;  // offset and length of one NAL unit

// p must point at four readable bytes; the caller chooses the byte order.
quint32 readU32(const uint8_t* p, bool bigEndian) {
    if (bigEndian) return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

}  // namespace

bool ensureSodium() {
    static std::once_flag once;
    static int result = -1;
    // call_once runs sodium_init a single time even under concurrent callers; its result is
    // cached, and any value of 0 or more counts as ready.
    std::call_once(once, [] { result = sodium_init(); });
    return result >= 0;
}

bool chacha20Xor(uint8_t* out, const uint8_t* in, std::size_t len, const uint8_t* nonce, const uint8_t* key) {
    if (!ensureSodium()) {
        qWarning("sodium_init failed");
        return false;
    }
    const int rc = crypto_stream_chacha20_xor(out, in, len, nonce, key);
    if (rc != 0) {
        qWarning("crypto_stream_chacha20_xor:%d", rc);
        return false;
    }
    return true;
}

bool decryptPartialVideo(const uint8_t* frame, int len, const QByteArray& key, bool bigEndian, uint8_t** plain,
                         int* plainLen, int padding) {
    if (!frame || len <= 0 || !plain || !plainLen || padding < 0) return false;
    if (len < kHeadBytes) {
        qWarning("video decrpyt error:data_len=%d (%d-%d)", len - kHeadBytes, len, kHeadBytes);
        return false;
    }
    const int count = frame[8];
    // Each NAL unit needs an 8-byte entry after the 9-byte head; for example a count of 2 needs 16
    // table bytes, so len must be at least 25.
    if (kEntryBytes * count > len - kHeadBytes) {
        qWarning("invalid nal_num:%d, frame_len:%d", count, len);
        return false;
    }
    // For example, count 2 gives head 25, and a len of 125 leaves a payload of 100 bytes.
    const int head = kHeadBytes + kEntryBytes * count;
    const int payload = len - head;
    if (payload < 1) {
        qWarning("video decrpyt error:data_len=%d (%d-%d)", payload, len, head);
        return false;
    }
    if (key.size() != kKeyBytes) {
        qWarning("invalid stream key, %d bytes", int(key.size()));
        return false;
    }

    auto* out = static_cast<uint8_t*>(std::malloc(std::size_t(payload) + std::size_t(padding)));
    if (!out) {
        qWarning("memory alloc faild, data size:%d", payload);
        return false;
    }
    std::memcpy(out, frame + head, std::size_t(payload));
    // The padding after the payload is zeroed so that a decoder reading past the end sees zeros.
    std::memset(out + payload, 0, std::size_t(padding));

    // Every block of the frame is XORed with the same first 16 key-stream bytes.
    uint8_t stream[kBlock] = {};
    const auto* keyBytes = reinterpret_cast<const uint8_t*>(key.constData());
    // XORing a zero buffer yields the raw key stream, and the frame's first 8 bytes serve as the
    // nonce.
    if (!chacha20Xor(stream, stream, kBlock, frame, keyBytes)) {
        std::free(out);
        return false;
    }

    const uint8_t* table = frame + kHeadBytes;
    bool inRange = true;
    for (int i = 0; i < count && inRange; ++i) {
        const qint64 offset = readU32(table + kEntryBytes * i, bigEndian);
        const qint64 length = readU32(table + kEntryBytes * i + 4, bigEndian);
        // For a NAL unit of length 400 the loop runs while 32 + 160k < 384, so it covers k = 0, 1
        // and 2 and XORs the blocks at offset+32, +192 and +352.
        for (qint64 k = 0; kSkip + kStride * k < length - kBlock; ++k) {
            const qint64 start = offset + kSkip + kStride * k;
            // Offsets count from the start of the payload; the first block that would run past it
            // ends all further XORing, yet the function still returns true.
            if (start + kBlock > payload) {
                qWarning("invalid video frame: data-len %d", payload);
                inRange = false;
                break;
            }
            for (int b = 0; b < kBlock; ++b) out[start + b] ^= stream[b];
        }
    }

    *plain = out;
    *plainLen = payload;
    return true;
}

bool decryptWholeFrame(const uint8_t* frame, int len, uint8_t** plain, int* plainLen, const QByteArray& key,
                       int padding) {
    // Unlike decryptAudio, a frame under 24 bytes is rejected here rather than passed through.
    if (!frame || len < kMinCipheredFrame || key.size() != kKeyBytes || !plain || !plainLen || padding < 0) {
        qCritical("invalid param!");
        return false;
    }
    // For example, a len of 100 gives 92 plain bytes.
    const int size = len - kNonceBytes;
    auto* out = static_cast<uint8_t*>(std::malloc(std::size_t(size) + std::size_t(padding)));
    if (!out) {
        qCritical("malloc error.%s", std::strerror(errno));
        return false;
    }
    std::memset(out + size, 0, std::size_t(padding));
    if (!chacha20Xor(out, frame + kNonceBytes, std::size_t(size), frame,
                     reinterpret_cast<const uint8_t*>(key.constData()))) {
        std::free(out);
        return false;
    }
    *plain = out;
    *plainLen = size;
    return true;
}

QByteArray decryptAudio(const QByteArray& frame, const QByteArray& key) {
    if (frame.size() < kMinCipheredFrame) return frame;
    // Zero-filled and 8 bytes shorter than the frame; with a wrong key size this zeroed buffer is
    // what comes back.
    QByteArray out(frame.size() - kNonceBytes, '\0');
    if (key.size() != kKeyBytes) {
        qWarning("invalid stream key, %d bytes", int(key.size()));
        return out;
    }
    const auto* in = reinterpret_cast<const uint8_t*>(frame.constData());
    chacha20Xor(reinterpret_cast<uint8_t*>(out.data()), in + kNonceBytes, std::size_t(out.size()), in,
                reinterpret_cast<const uint8_t*>(key.constData()));
    return out;
}

}  // namespace StreamCipher
