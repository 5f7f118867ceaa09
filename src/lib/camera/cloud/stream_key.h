#pragma once

#include <QByteArray>
#include <QString>

// The per-play stream key: a fresh Curve25519 key pair on our side, the
// camera's public key from the cloud, and the shared key both sides derive.
namespace StreamKey {

constexpr int kKeyBytes = 32;

// Initialises libsodium once per process; safe from any thread.
void ensureSodium();

// Fills both arrays (resized to 32 bytes) with a new key pair.
void generateKeyPair(QByteArray& publicKey, QByteArray& secretKey);

// The 32-byte shared key of a peer public key and our secret key. A failure,
// including keys of the wrong size, is logged and yields 32 zero bytes.
QByteArray computeSharedKey(const QByteArray& peerPublicKey, const QByteArray& secretKey);

// "toSignAppData": the public key as 64 lower-case hexadecimal digits.
QString toSignAppData(const QByteArray& publicKey);

}  // namespace StreamKey
