// The simulator's key material: the cloud's signature as a client's camera
// checks it, and camera key pairs that stay the same across runs.

#include <gtest/gtest.h>
#include <sodium.h>

#include <QFile>

#include "sim_keys.h"
#include "support/temp_work_dir.h"

// Signs a 64-character hex text, the form a client public key takes. The signature is checked
// directly with libsodium against cloudPublicKey alone, and through verifySignForAppData. That
// check must also reject an altered text, an arbitrary Base64 string and an empty signature.
TEST(SimKeys, CloudSignatureOverTheClientKeyText) {
    TempWorkDir dir;
    SimKeys keys;
    ASSERT_TRUE(keys.open(dir.path()));
    const QString toSign = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const QString sign = keys.signForAppData(toSign);
    // Base64 of a 64-byte Ed25519 signature, checkable with the cloud's public key alone.
    const QByteArray sig = QByteArray::fromBase64(sign.toLatin1());
    ASSERT_EQ(sig.size(), crypto_sign_BYTES);
    const QByteArray text = toSign.toUtf8();
    const QByteArray pk = keys.cloudPublicKey();
    EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                          reinterpret_cast<const unsigned char*>(text.constData()),
                                          static_cast<unsigned long long>(text.size()),
                                          reinterpret_cast<const unsigned char*>(pk.constData())),
              0);
    EXPECT_TRUE(keys.verifySignForAppData(toSign, sign));
    // left(63) plus "0" replaces the final hex digit, so the text differs from the signed one in
    // exactly one character.
    EXPECT_FALSE(keys.verifySignForAppData(toSign.left(63) + QStringLiteral("0"), sign));
    EXPECT_FALSE(keys.verifySignForAppData(toSign, QStringLiteral("bm90IGEgc2lnbmF0dXJl")));
    EXPECT_FALSE(keys.verifySignForAppData(toSign, QString()));
}

// Keys are kept in two files in the state directory. A second SimKeys opened on the same directory
// must return the same cloud key and accept the first instance's signature. It must also derive
// the same per-device public key, while a different directory gives different keys.
TEST(SimKeys, KeysAreKeptInTheStateDirectory) {
    TempWorkDir dir;
    SimKeys first;
    ASSERT_TRUE(first.open(dir.path()));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("cloud_sign.key"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("device_seed.key"))));
    const QString sign = first.signForAppData(QStringLiteral("abc"));

    SimKeys again;
    ASSERT_TRUE(again.open(dir.path()));
    EXPECT_EQ(again.cloudPublicKey(), first.cloudPublicKey());
    EXPECT_TRUE(again.verifySignForAppData(QStringLiteral("abc"), sign));
    EXPECT_EQ(again.devicePublicKeyHex(QStringLiteral("dev1")), first.devicePublicKeyHex(QStringLiteral("dev1")));
    // Device keys differ per device id, and each public key is 32 bytes shown as 64 hex
    // characters.
    EXPECT_NE(first.devicePublicKeyHex(QStringLiteral("dev1")), first.devicePublicKeyHex(QStringLiteral("dev2")));
    EXPECT_EQ(first.devicePublicKeyHex(QStringLiteral("dev1")).size(), 64);

    // Another state directory is another simulated world.
    TempWorkDir other;
    SimKeys elsewhere;
    ASSERT_TRUE(elsewhere.open(other.path()));
    EXPECT_NE(elsewhere.cloudPublicKey(), first.cloudPublicKey());
    EXPECT_NE(elsewhere.devicePublicKeyHex(QStringLiteral("dev1")), first.devicePublicKeyHex(QStringLiteral("dev1")));

    // A damaged key file is refused, not used.
    QFile f(dir.file(QStringLiteral("device_seed.key")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    SimKeys broken;
    QString error;
    EXPECT_FALSE(broken.open(dir.path(), &error));
    EXPECT_FALSE(error.isEmpty());
}

// crypto_box_beforenm computed both ways must give the same 32-byte key: client secret with device
// public, and device secret with client public. TestClient::open computes its stream key the
// client way.
TEST(SimKeys, DeviceKeyAgreementMatchesTheClientSide) {
    TempWorkDir dir;
    SimKeys keys;
    ASSERT_TRUE(keys.open(dir.path()));
    unsigned char pk[crypto_box_PUBLICKEYBYTES], sk[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(pk, sk);
    const QByteArray devicePublic = QByteArray::fromHex(keys.devicePublicKeyHex(QStringLiteral("dev")).toLatin1());
    const QByteArray deviceSecret = keys.deviceSecretKey(QStringLiteral("dev"));
    unsigned char clientSide[32], cameraSide[32];
    ASSERT_EQ(crypto_box_beforenm(clientSide, reinterpret_cast<const unsigned char*>(devicePublic.constData()), sk), 0);
    ASSERT_EQ(crypto_box_beforenm(cameraSide, pk, reinterpret_cast<const unsigned char*>(deviceSecret.constData())), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(clientSide), 32), QByteArray(reinterpret_cast<char*>(cameraSide), 32));
}
