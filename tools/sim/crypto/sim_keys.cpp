/*
 * Loads or creates two key files in a state directory through libsodium and derives the rest from
 * them. The Ed25519 secret key signs and verifies the signForAppData text and also carries the
 * public key. The seed file is hashed with a device id to give that camera's Curve25519 box key
 * pair. Until open() succeeds, the other methods return empty results or false, because isOpen()
 * tests the loaded signing key.
 */
#include "sim_keys.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <functional>

namespace {

// Reads a key file of exactly `size` bytes, or creates it with make() when it
// does not exist. The file is written through a temporary and renamed, so a
// second simulator starting at the same moment reads a whole key; whichever
// file lands last wins and both read it back.
bool loadOrCreate(const QString& path, int size, const std::function<QByteArray()>& make, QByteArray& out,
                  QString* error) {
    // An existing file is never rewritten, even when its size is wrong; that case fails the size
    // check below.
    QFile existing(path);
    if (!existing.exists()) {
        QSaveFile file(path);
        // QSaveFile writes to a temporary and renames only on commit, so a failed or short write
        // leaves nothing at path.
        if (!file.open(QIODevice::WriteOnly) || file.write(make()) != size || !file.commit()) {
            if (error) *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Created and existing keys are both read back, so both pass through the same size check.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    out = file.readAll();
    if (out.size() != size) {
        if (error) *error = QStringLiteral("%1 is not a key file").arg(path);
        out.clear();
        return false;
    }
    return true;
}

}  // namespace

bool SimKeys::open(const QString& stateDir, QString* error) {
    // sodium_init() returns 0 or 1 once ready and a negative value on failure, and it may be
    // called more than once.
    if (sodium_init() < 0) {
        if (error) *error = QStringLiteral("libsodium failed to initialise");
        return false;
    }
    if (!QDir().mkpath(stateDir)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(stateDir);
        return false;
    }
    const QDir dir(stateDir);
    QByteArray sign;
    QByteArray seed;
    // The && stops at the first failure, leaving *error set by that file. When the signing key
    // fails, the seed file is not created.
    const bool ok = loadOrCreate(
                        dir.filePath(QStringLiteral("cloud_sign.key")), crypto_sign_SECRETKEYBYTES,
                        [] {
                            QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
                            QByteArray sk(crypto_sign_SECRETKEYBYTES, '\0');
                            crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                                                reinterpret_cast<unsigned char*>(sk.data()));
                            // The public half is dropped here; cloudPublicKey() reads it back out
                            // of sk.
                            return sk;
                        },
                        sign, error) &&
                    loadOrCreate(
                        dir.filePath(QStringLiteral("device_seed.key")), 32,
                        [] {
                            QByteArray s(32, '\0');
                            randombytes_buf(s.data(), static_cast<size_t>(s.size()));
                            return s;
                        },
                        seed, error);
    if (!ok) return false;
    // Members change only after both files load, so a failed open() leaves the object as it was.
    signSecret_ = sign;
    deviceSeed_ = seed;
    return true;
}

QByteArray SimKeys::cloudPublicKey() const {
    if (!isOpen()) return {};
    // With a 64-byte secret key and a 32-byte public key, this takes bytes 32 to 63.
    return signSecret_.mid(crypto_sign_SECRETKEYBYTES - crypto_sign_PUBLICKEYBYTES);
}

QString SimKeys::signForAppData(const QString& toSignAppData) const {
    if (!isOpen()) return {};
    const QByteArray text = toSignAppData.toUtf8();
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(
        reinterpret_cast<unsigned char*>(sig.data()), nullptr, reinterpret_cast<const unsigned char*>(text.constData()),
        static_cast<unsigned long long>(text.size()), reinterpret_cast<const unsigned char*>(signSecret_.constData()));
    // Standard base64 with padding, so a 64-byte signature becomes 88 characters.
    return QString::fromLatin1(sig.toBase64());
}

bool SimKeys::verifySignForAppData(const QString& toSignAppData, const QString& sign) const {
    if (!isOpen()) return false;
    // Text that does not decode to exactly a signature's length is rejected before verification.
    const QByteArray sig = QByteArray::fromBase64(sign.toLatin1());
    if (sig.size() != crypto_sign_BYTES) return false;
    const QByteArray text = toSignAppData.toUtf8();
    const QByteArray pk = cloudPublicKey();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(text.constData()),
                                       static_cast<unsigned long long>(text.size()),
                                       reinterpret_cast<const unsigned char*>(pk.constData())) == 0;
}

void SimKeys::deviceKeyPair(const QString& deviceId, QByteArray& pk, QByteArray& sk) const {
    // The outputs are sized first, so they have the right length even when the instance is not
    // open and nothing is derived.
    pk = QByteArray(crypto_box_PUBLICKEYBYTES, '\0');
    sk = QByteArray(crypto_box_SECRETKEYBYTES, '\0');
    if (!isOpen()) return;
    const QByteArray id = deviceId.toUtf8();
    unsigned char seed[crypto_box_SEEDBYTES];
    // The seed is a keyed BLAKE2b hash of the UTF-8 device id, using the seed file as the key, so
    // the same id and file always give the same pair.
    crypto_generichash(seed, sizeof seed, reinterpret_cast<const unsigned char*>(id.constData()),
                       static_cast<unsigned long long>(id.size()),
                       reinterpret_cast<const unsigned char*>(deviceSeed_.constData()),
                       static_cast<size_t>(deviceSeed_.size()));
    crypto_box_seed_keypair(reinterpret_cast<unsigned char*>(pk.data()), reinterpret_cast<unsigned char*>(sk.data()),
                            seed);
    sodium_memzero(seed, sizeof seed);
}

QByteArray SimKeys::devicePublicKey(const QString& deviceId) const {
    QByteArray pk, sk;
    deviceKeyPair(deviceId, pk, sk);
    return pk;
}

QByteArray SimKeys::deviceSecretKey(const QString& deviceId) const {
    QByteArray pk, sk;
    deviceKeyPair(deviceId, pk, sk);
    return sk;
}

QString SimKeys::devicePublicKeyHex(const QString& deviceId) const {
    // A 32-byte key gives 64 lower-case hex digits.
    return QString::fromLatin1(devicePublicKey(deviceId).toHex());
}
