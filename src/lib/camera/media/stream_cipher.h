#pragma once

// The stream cipher of enciphered camera media: ChaCha20 with a 64-bit nonce
// and a 64-bit block counter starting at 0, under the 32-byte session key.
// Each enciphered frame starts with its own 8-byte nonce.
//
// Partial video layout:  nonce(8) | NAL count n (1) | n x {offset u32, length u32} | payload
//   in every NAL unit (offset o, length L) with L - 16 > 32 the 16-byte blocks at
//   o + 32 + 160k (while 32 + 160k < L - 16) are XORed with the first 16 key-stream bytes.
// Whole-frame video and audio layout: nonce(8) | frame bytes XORed with the key stream.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace StreamCipher {

constexpr int kNonceBytes = 8;
constexpr int kKeyBytes = 32;
// Frames shorter than this are not enciphered by the whole-frame and audio layouts.
constexpr int kMinCipheredFrame = 24;

// Initialises libsodium once per process; safe to call from any thread.
bool ensureSodium();

// out = in XOR ChaCha20(key, nonce) from block 0; out and in may be the same
// buffer. Returns false (and logs the library's result) on failure.
bool chacha20Xor(uint8_t* out, const uint8_t* in, std::size_t len, const uint8_t* nonce, const uint8_t* key);

// Partial video layout: on success plain holds the payload (the nonce, count
// and table are dropped), padded with padding zero bytes beyond its size.
// bigEndian selects big-endian reading of the offset table.
bool decryptPartialVideo(const uint8_t* frame, int len, const QByteArray& key, bool bigEndian, uint8_t** plain,
                         int* plainLen, int padding = 0);

// Whole-frame video layout: a new buffer of len - 8 plain bytes (free() it),
// padded with padding zero bytes beyond its size.
bool decryptWholeFrame(const uint8_t* frame, int len, uint8_t** plain, int* plainLen, const QByteArray& key,
                       int padding = 0);

// Audio layout: frames of fewer than 24 bytes are plain and come back
// unchanged; others come back as their len - 8 deciphered bytes.
QByteArray decryptAudio(const QByteArray& frame, const QByteArray& key);

}  // namespace StreamCipher
