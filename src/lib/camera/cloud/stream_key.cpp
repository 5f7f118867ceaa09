/*
 * Wraps libsodium's crypto_box key agreement. generateKeyPair makes our pair, computeSharedKey
 * combines the peer public key with our secret key, and toSignAppData turns our public key into
 * hex text. Each function that calls into libsodium runs ensureSodium first.
 */
#include "camera/cloud/stream_key.h"

#include <QtGlobal>

#include <sodium.h>

#include <mutex>

namespace StreamKey {

void ensureSodium() {
    static std::once_flag once;
    // call_once runs sodium_init once even when several threads arrive together; a failure is only
    // logged.
    std::call_once(once, [] {
        if (sodium_init() < 0) qCritical("sodium_init failed");
    });
}

void generateKeyPair(QByteArray& publicKey, QByteArray& secretKey) {
    ensureSodium();
    publicKey.resize(crypto_box_PUBLICKEYBYTES);
    secretKey.resize(crypto_box_SECRETKEYBYTES);
    crypto_box_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                       reinterpret_cast<unsigned char*>(secretKey.data()));
}

QByteArray computeSharedKey(const QByteArray& peerPublicKey, const QByteArray& secretKey) {
    ensureSodium();
    QByteArray shared(crypto_box_BEFORENMBYTES, '\0');
    // Sizes are checked first because crypto_box_beforenm reads fixed-length buffers.
    if (peerPublicKey.size() != crypto_box_PUBLICKEYBYTES || secretKey.size() != crypto_box_SECRETKEYBYTES) {
        qWarning("crypto_box_beforenm: invalid key size %d/%d", int(peerPublicKey.size()), int(secretKey.size()));
        return shared;
    }
    const int rc = crypto_box_beforenm(reinterpret_cast<unsigned char*>(shared.data()),
                                       reinterpret_cast<const unsigned char*>(peerPublicKey.constData()),
                                       reinterpret_cast<const unsigned char*>(secretKey.constData()));
    if (rc != 0) {
        qWarning("crypto_box_beforenm:%d", rc);
        // On failure the buffer is zeroed, so callers never receive a partly written key.
        shared.fill('\0');
    }
    return shared;
}

QString toSignAppData(const QByteArray& publicKey) {
    // toHex writes two lower-case digits per byte.
    return QString::fromLatin1(publicKey.toHex());
}

}  // namespace StreamKey
