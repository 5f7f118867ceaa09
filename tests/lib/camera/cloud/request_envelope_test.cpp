/*
 * Checks the request envelope against an independent test codec. Bodies from encodeRequest are
 * parsed and verified by TestCodec with the raw secret, and replies built by TestCodec are decoded
 * by the envelope whose request they answer. The nonce and signed-nonce helpers are also checked
 * for layout, randomness and size. The envelope takes the secret as base64 text while TestCodec
 * takes the raw bytes, so kSecret and kSecretBase64 must describe the same key. Each encodeRequest
 * call makes a new nonce, and the envelope keeps it for decoding the reply.
 */
#include "camera/cloud/request_envelope.h"
#include "support/test_cloud_codec.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>
#include <QtEndian>

namespace {

const QByteArray kSecret = QByteArray::fromHex("8f4993e0f4cdaffeccbca125a755971cf4a41ce0aa481173");
const QString kSecretBase64 = QString::fromLatin1(kSecret.toBase64());
const QString kUri = QStringLiteral("/home/device_list");
// Raw JSON parameters with an empty string, a number, a boolean and a non-ASCII character; the
// decoded data must match these bytes exactly.
const QByteArray kParams = R"({"bssid":"","getKeldaDevices":1,"getVirtualModel":false,"ssid":"Küche"})";

TEST(RequestEnvelope, IndependentDecoderReadsAndVerifiesTheRequest) {
    RequestEnvelope envelope(kSecretBase64);
    const QByteArray body = envelope.encodeRequest(kParams, kUri);

    const TestCodec::DecodedRequest r = TestCodec::decodeRequest(body, kUri, kSecret);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.data, kParams);
    // nonce() is the base64 text of the 12 raw nonce bytes the decoder recovered, so its length is
    // 16 characters: 12 bytes give 16 base64 characters with no padding.
    EXPECT_EQ(QString::fromLatin1(r.nonce.toBase64()), envelope.nonce());
    EXPECT_EQ(envelope.nonce().size(), 16);

    // The signature covers the command path: another path does not verify.
    EXPECT_FALSE(TestCodec::decodeRequest(body, QStringLiteral("/home/device_lisT"), kSecret).ok);
    // Nor does another secret.
    EXPECT_FALSE(TestCodec::decodeRequest(body, kUri, QByteArray("other")).ok);
}

TEST(RequestEnvelope, HashIsEncryptedWithTheStreamThatFollowsTheData) {
    RequestEnvelope envelope(kSecretBase64);
    const QByteArray body = envelope.encodeRequest(kParams, kUri);
    const auto form = TestCodec::parseForm(body);
    const QByteArray nonce = QByteArray::fromBase64(form.value(QStringLiteral("_nonce")));
    // The per-request key is derived from the raw secret and the nonce; the last test compares
    // this same derivation with signedNonce.
    const QByteArray key = TestCodec::requestKey(kSecret, nonce);
    const QByteArray plainHash =
        TestCodec::sha1("POST&" + kUri.toUtf8() + "&data=" + kParams + "&" + key.toBase64()).toBase64();

    // A fresh stream after the drop gives garbage for the hash field...
    TestCodec::Rc4 fresh(key);
    // The RC4 stream drops its first 1024 bytes, and the data field then uses the next
    // kParams.size() bytes. A stream restarted after the drop therefore decrypts the hash wrongly,
    // while one advanced past the data bytes gets it right.
    fresh.skip(1024);
    QByteArray hash = QByteArray::fromBase64(form.value(QStringLiteral("rc4_hash__")));
    fresh.crypt(hash);
    EXPECT_NE(hash, plainHash);
    // ... the bytes after those used for "data" give the plain hash.
    TestCodec::Rc4 running(key);
    running.skip(1024 + kParams.size());
    hash = QByteArray::fromBase64(form.value(QStringLiteral("rc4_hash__")));
    running.crypt(hash);
    EXPECT_EQ(hash, plainHash);
}

TEST(RequestEnvelope, NonceLayout) {
    // Minute counts read before and after the loop bound the time field of every nonce, even if a
    // minute boundary passes during the loop.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() / 60000;
    QList<QByteArray> nonces;
    for (int k = 0; k < 64; ++k) nonces.append(RequestEnvelope::makeNonce());
    const qint64 after = QDateTime::currentMSecsSinceEpoch() / 60000;

    QSet<QByteArray> randomParts;
    int highBitsSeen = 0;
    for (const QByteArray& n : nonces) {
        // Layout: 8 random bytes, each at most 127, then a big-endian 32-bit minute count at
        // offset 8.
        ASSERT_EQ(n.size(), 12);
        for (int k = 0; k < 8; ++k) {
            EXPECT_LE(quint8(n[k]), 127);
            if (quint8(n[k]) >= 64) ++highBitsSeen;
        }
        const quint32 minutes = qFromBigEndian<quint32>(n.constData() + 8);
        EXPECT_GE(qint64(minutes), before);
        EXPECT_LE(qint64(minutes), after);
        randomParts.insert(n.left(8));
    }
    // Made back to back, within one millisecond or not, nonces never repeat.
    EXPECT_EQ(randomParts.size(), nonces.size());
    // The bytes use the whole 0..127 range (64 nonces: 512 bytes, about half >= 64).
    EXPECT_GT(highBitsSeen, 128);
}

TEST(RequestEnvelope, SameParametersGiveDifferentBodies) {
    RequestEnvelope a(kSecretBase64), b(kSecretBase64);
    const QByteArray bodyA = a.encodeRequest(kParams, kUri);
    const QByteArray bodyB = b.encodeRequest(kParams, kUri);
    EXPECT_NE(bodyA, bodyB);
    EXPECT_NE(a.nonce(), b.nonce());
    // And the same envelope twice: a new nonce each time.
    const QString first = a.nonce();
    // Encoding again on the same envelope gives a different body, and nonce() changes with the
    // call.
    EXPECT_NE(a.encodeRequest(kParams, kUri), bodyA);
    EXPECT_NE(a.nonce(), first);
}

TEST(RequestEnvelope, EachReplyDecryptsOnlyWithItsOwnRequestsNonce) {
    const QByteArray reply = R"({"code":0,"result":{"list":[]}})";
    RequestEnvelope a(kSecretBase64), b(kSecretBase64);
    // The raw 12-byte nonces are taken from the decoded requests, because encodeReply builds a
    // reply for one particular request nonce.
    const auto nonceA = TestCodec::decodeRequest(a.encodeRequest(kParams, kUri), kUri, kSecret).nonce;
    const auto nonceB = TestCodec::decodeRequest(b.encodeRequest(kParams, kUri), kUri, kSecret).nonce;
    ASSERT_EQ(nonceA.size(), 12);
    ASSERT_EQ(nonceB.size(), 12);

    const QByteArray replyA = TestCodec::encodeReply(reply, kSecret, nonceA);
    const QByteArray replyB = TestCodec::encodeReply(reply, kSecret, nonceB);
    EXPECT_EQ(a.decodeResponse(replyA), reply);
    EXPECT_EQ(b.decodeResponse(replyB), reply);
    // Crossed pairs must not give back the plain reply, because each envelope decrypts with the
    // nonce of its own request.
    EXPECT_NE(a.decodeResponse(replyB), reply);
    EXPECT_NE(b.decodeResponse(replyA), reply);
    // A reply body that ends with a line break still decodes.
    EXPECT_EQ(a.decodeResponse(replyA + "\r\n"), reply);
}

TEST(RequestEnvelope, Base64CharactersArePercentEncoded) {
    bool sawPlus = false, sawSlash = false, sawEquals = false;
    RequestEnvelope envelope(kSecretBase64);
    // Up to 200 bodies are encoded, and the loop stops early once a '+', a '/' and a '=' have each
    // been seen in some decoded value.
    for (int k = 0; k < 200 && !(sawPlus && sawSlash && sawEquals); ++k) {
        const QByteArray body = envelope.encodeRequest(kParams, kUri);
        for (const QByteArray& field : body.split('&')) {
            // This takes the value after the first '='. A field without '=' gives indexOf -1, so
            // mid(0) takes the whole field.
            const QByteArray raw = field.mid(field.indexOf('=') + 1);
            EXPECT_FALSE(raw.contains('+') || raw.contains('/') || raw.contains('=')) << raw.constData();
            const QByteArray value = QByteArray::fromPercentEncoding(raw);
            if (value.contains('+')) {
                sawPlus = true;
                EXPECT_TRUE(raw.contains("%2B"));
            }
            if (value.contains('/')) {
                sawSlash = true;
                EXPECT_TRUE(raw.contains("%2F"));
            }
            if (value.contains('=')) {
                sawEquals = true;
                EXPECT_TRUE(raw.contains("%3D"));
            }
        }
    }
    EXPECT_TRUE(sawPlus && sawSlash && sawEquals);
}

TEST(RequestEnvelope, SignedNonceIsTheBase64Sha256OfSecretAndNonce) {
    const QByteArray nonce = QByteArray::fromHex("0102030405060708091a2b3c");
    const QString signedNonce = RequestEnvelope::signedNonce(kSecretBase64, QString::fromLatin1(nonce.toBase64()));
    // A SHA-256 digest is 32 bytes, and its base64 form is 44 characters including one '=' of
    // padding.
    EXPECT_EQ(signedNonce.size(), 44);
    EXPECT_EQ(signedNonce.toLatin1(), TestCodec::requestKey(kSecret, nonce).toBase64());
}

}  // namespace
