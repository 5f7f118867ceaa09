/*
 * Enciphers outgoing frames with ChaCha20 under the session key, each result starting with a fresh
 * random 8-byte nonce. encipherPartial keeps the NAL table and headers readable and scrambles only
 * sampled 16-byte blocks; encipherWhole XORs every byte.
 */
#include "frame_cipher.h"

#include <sodium.h>

#include <cstring>

namespace simcam {

namespace {

constexpr std::size_t kNonce = 8;

void putU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes encipherPartial(const Bytes& accessUnit, const std::vector<NalUnit>& nals, const StreamKey& key) {
    // The count is a single byte, so NAL units past the 255th are neither listed nor enciphered.
    const std::size_t n = nals.size() > 255 ? 255 : nals.size();
    const std::size_t head = kNonce + 1 + 8 * n;
    Bytes out(head + accessUnit.size());
    std::uint8_t* nonce = out.data();
    randombytes_buf(nonce, kNonce);
    out[kNonce] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        putU32(out.data() + kNonce + 1 + 8 * i, nals[i].offset);
        putU32(out.data() + kNonce + 1 + 8 * i + 4, nals[i].length);
    }
    std::uint8_t* payload = out.data() + head;
    if (!accessUnit.empty()) std::memcpy(payload, accessUnit.data(), accessUnit.size());

    // Only these first 16 key-stream bytes are used, the same for every block in the frame.
    std::uint8_t stream[16];
    crypto_stream_chacha20(stream, sizeof stream, nonce, key.data());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t o = nals[i].offset;
        const std::uint64_t len = nals[i].length;
        if (len <= 48) continue;
        // Example: a 400-byte NAL has blocks at 32, 192 and 352; one of 48 bytes or less is
        // skipped above.
        for (std::uint64_t at = 32; at < len - 16; at += 160) {
            // Stops at a table entry that would run past the access unit.
            if (o + at + 16 > accessUnit.size()) break;
            for (int b = 0; b < 16; ++b) payload[o + at + static_cast<std::uint64_t>(b)] ^= stream[b];
        }
    }
    return out;
}

Bytes encipherWhole(const Bytes& plain, const StreamKey& key) {
    // Short frames come back unchanged, with no nonce in front.
    if (plain.size() < kMinEncipheredFrame) return plain;
    Bytes out(kNonce + plain.size());
    randombytes_buf(out.data(), kNonce);
    if (!plain.empty())
        crypto_stream_chacha20_xor(out.data() + kNonce, plain.data(), plain.size(), out.data(), key.data());
    return out;
}

}  // namespace simcam
