/*
 * Tests the key agreement for camera streams. StreamKey makes Curve25519 key pairs and a shared
 * key, and that key is checked against what a simulated device computes with libsodium's
 * crypto_box_beforenm. The later tests run the same flow through VyotApi. devicePassParams makes a
 * new app pair and sends its public key as hex in toSignAppData, then parseDevicePass combines the
 * device public key from the reply with the stored app secret key. A reply without signForAppData
 * leaves the shared key empty.
 */
#include "camera/cloud/stream_key.h"
#include "camera/cloud/camera_passport.h"
#include "camera/cloud/vyot_api.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>

#include <sodium.h>

namespace {

// Plays the camera's side of the exchange, with a libsodium box key pair made on construction.
struct DeviceKeys {
    QByteArray publicKey = QByteArray(crypto_box_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_box_SECRETKEYBYTES, '\0');
    DeviceKeys() {
        // sodium_init returns 0 on first success and 1 when already initialised, so >= 0 accepts
        // both; it must run before crypto_box_keypair.
        EXPECT_EQ(sodium_init() >= 0, true);
        crypto_box_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                           reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // What the camera derives from the client's public key.
    QByteArray sharedWith(const QByteArray& appPublicKey) const {
        // crypto_box_beforenm gives a 32-byte precomputed key from the peer's public key and this
        // side's secret key; the client's computeSharedKey must produce the same bytes.
        QByteArray shared(crypto_box_BEFORENMBYTES, '\0');
        EXPECT_EQ(crypto_box_beforenm(reinterpret_cast<unsigned char*>(shared.data()),
                                      reinterpret_cast<const unsigned char*>(appPublicKey.constData()),
                                      reinterpret_cast<const unsigned char*>(secretKey.constData())),
                  0);
        return shared;
    }
};

TEST(StreamKey, KeyPairIsAFreshCurve25519Pair) {
    QByteArray pub, sec, pub2, sec2;
    StreamKey::generateKeyPair(pub, sec);
    StreamKey::generateKeyPair(pub2, sec2);
    ASSERT_EQ(pub.size(), 32);
    ASSERT_EQ(sec.size(), 32);
    QByteArray derived(32, '\0');
    // crypto_scalarmult_base rebuilds the public key from the secret key, so equality shows the
    // two form one Curve25519 pair.
    ASSERT_EQ(crypto_scalarmult_base(reinterpret_cast<unsigned char*>(derived.data()),
                                     reinterpret_cast<const unsigned char*>(sec.constData())),
              0);
    EXPECT_EQ(derived, pub);
    EXPECT_NE(pub, pub2);
    EXPECT_NE(sec, sec2);
}

TEST(StreamKey, SharedKeyMatchesTheDeviceSide) {
    QByteArray appPub, appSec;
    StreamKey::generateKeyPair(appPub, appSec);
    const DeviceKeys device;
    const QByteArray shared = StreamKey::computeSharedKey(device.publicKey, appSec);
    EXPECT_EQ(shared.size(), 32);
    // All zeros is what keys of the wrong size produce, so a real shared key must differ from it.
    EXPECT_NE(shared, QByteArray(32, '\0'));
    EXPECT_EQ(shared, device.sharedWith(appPub));
}

TEST(StreamKey, KeysOfTheWrongSizeGiveZerosAndALogLine) {
    QByteArray appPub, appSec;
    StreamKey::generateKeyPair(appPub, appSec);
    // Empty, 31-byte and 33-byte keys sit on both sides of the required 32 bytes; the byte value
    // used does not matter.
    for (const QByteArray& peer : {QByteArray(), QByteArray(31, '\7'), QByteArray(33, '\7')}) {
        LogCapture log;
        EXPECT_EQ(StreamKey::computeSharedKey(peer, appSec), QByteArray(32, '\0'));
        EXPECT_TRUE(log.contains(QStringLiteral("crypto_box_beforenm:")));
    }
}

TEST(StreamKey, ToSignAppDataIsLowerCaseHex) {
    // fromHex of 56 'C' characters gives 28 bytes of 0xcc, so the key is 32 bytes and its hex text
    // is 64 lower-case characters beginning 00ff10abcccc.
    const QByteArray pub = QByteArray::fromHex("00ff10ab" + QByteArray(56, 'C'));
    const QString text = StreamKey::toSignAppData(pub);
    EXPECT_EQ(text.size(), 64);
    EXPECT_TRUE(text.startsWith(QLatin1String("00ff10abcccc")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(text).hasMatch());
}

TEST(StreamKey, DevicePassRequestAndReplyAgreeTheKey) {
    CameraPassport passport;
    // A stale p2pId must be cleared by devicePassParams, so that only the new reply can fill it.
    passport.p2pId = QStringLiteral("stale");
    const QJsonObject params = VyotApi::devicePassParams(QStringLiteral("did-1"), QString(), &passport);
    EXPECT_EQ(passport.did, QStringLiteral("did-1"));
    EXPECT_TRUE(passport.p2pId.isEmpty());
    ASSERT_EQ(passport.appPublicKey.size(), 32);
    ASSERT_EQ(passport.appSecretKey.size(), 32);
    EXPECT_TRUE(passport.sharedKey.isEmpty());
    EXPECT_EQ(params.value(QStringLiteral("toSignAppData")).toString(),
              QString::fromLatin1(passport.appPublicKey.toHex()));

    // The device sees the public key the client sent, as hexadecimal text.
    const QByteArray sentKey = QByteArray::fromHex(params.value(QStringLiteral("toSignAppData")).toString().toLatin1());
    const DeviceKeys device;
    const QJsonObject reply{
        {QStringLiteral("code"), 0},
        {QStringLiteral("result"),
         QJsonObject{{QStringLiteral("p2p_id"), QStringLiteral("P2P-1")},
                     {QStringLiteral("password"), QStringLiteral("pw")},
                     {QStringLiteral("signForAppData"), QStringLiteral("c2lnbmF0dXJl")},
                     {QStringLiteral("p2p_dev_public_key"), QString::fromLatin1(device.publicKey.toHex())}}}};
    EXPECT_EQ(VyotApi::parseDevicePass(reply, &passport, false), 0);
    // parseDevicePass sets the account to admin even though the reply has no account field.
    EXPECT_EQ(passport.account, QStringLiteral("admin"));
    EXPECT_EQ(passport.signForAppData, QStringLiteral("c2lnbmF0dXJl"));
    EXPECT_EQ(passport.sharedKey, device.sharedWith(sentKey));

    // Every request makes a new pair.
    const QByteArray firstPublic = passport.appPublicKey;
    VyotApi::devicePassParams(QStringLiteral("did-1"), QString(), &passport);
    EXPECT_NE(passport.appPublicKey, firstPublic);
}

TEST(StreamKey, NoSignatureMeansNoSharedKey) {
    CameraPassport passport;
    VyotApi::devicePassParams(QStringLiteral("did-1"), QString(), &passport);
    const DeviceKeys device;
    const QJsonObject reply{{QStringLiteral("result"), QJsonObject{{QStringLiteral("p2p_id"), QStringLiteral("P2P-1")},
                                                                   {QStringLiteral("p2p_dev_public_key"),
                                                                    QString::fromLatin1(device.publicKey.toHex())}}}};
    // The call returns 0 and keeps the device public key as hex text, but with no signForAppData
    // the shared key stays empty.
    EXPECT_EQ(VyotApi::parseDevicePass(reply, &passport, false), 0);
    EXPECT_TRUE(passport.sharedKey.isEmpty());
    EXPECT_EQ(passport.devicePublicKey, QString::fromLatin1(device.publicKey.toHex()));
}

}  // namespace
