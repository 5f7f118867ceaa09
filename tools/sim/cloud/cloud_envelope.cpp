/*
 * Implements both ends of the cloud's request envelope around a signed nonce: base64 of SHA-256
 * over the session secret and the 12-byte nonce. The signed nonce is mixed into two SHA-1 field
 * hashes and, once base64-decoded, used as the RC4 key. decodeRequest checks the form's fields,
 * the nonce time window, the outer signature and the inner hash in that order, and returns the
 * first failing verdict; encodeRequest builds the same form for tests. Replies are RC4-encrypted
 * with a new key stream from the request's nonce and base64-encoded, and decodeReply undoes that.
 */
#include "sim/cloud/cloud_envelope.h"

#include "sim/cloud/sim_rc4.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMap>
#include <QUrl>

namespace sim {
namespace CloudEnvelope {
namespace {

// Maximum distance, in minutes either way, between the nonce's minute and the current minute.
constexpr qint64 kNonceWindowMinutes = 15;

// base64(SHA-1("POST&<uri>&k1=v1&...&<signed nonce>")), fields in key order.
QByteArray fieldHash(const QString& uri, const QMap<QString, QByteArray>& fields, const QByteArray& signedNonceText) {
    QByteArrayList items{"POST", uri.toUtf8()};
    // QMap iterates in key order, so the hash does not depend on the order in which fields were
    // inserted.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) items << it.key().toUtf8() + '=' + it.value();
    items << signedNonceText;
    return QCryptographicHash::hash(items.join('&'), QCryptographicHash::Sha1).toBase64();
}

bool strictBase64(const QString& text, QByteArray* out) {
    // Rejects text with characters outside the base64 alphabet instead of skipping them.
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return false;
    *out = *r;
    return true;
}

QByteArray rc4Key(const QByteArray& signedNonceText) {
    // Decoding the signed nonce text gives the raw 32-byte SHA-256 digest, which is the key.
    return QByteArray::fromBase64(signedNonceText);
}

}  // namespace

QByteArray signedNonce(const QByteArray& ssecurity, const QByteArray& nonce12) {
    return QCryptographicHash::hash(ssecurity + nonce12, QCryptographicHash::Sha256).toBase64();
}

Decoded decodeRequest(const QueryItems& form, const QString& uri, const QByteArray& ssecurity, qint64 nowMs) {
    Decoded d;
    QMap<QString, QString> f;
    // If a form repeats a key, the last value wins.
    for (const auto& item : form) f.insert(item.first, item.second);
    // A missing field leaves the verdict at its default, Malformed.
    for (const char* key : {"data", "rc4_hash__", "signature", "_nonce"}) {
        if (!f.contains(QLatin1String(key))) {
            d.detail = QStringLiteral("missing field %1").arg(QLatin1String(key));
            return d;
        }
    }
    QByteArray nonce, data, hash;
    // The checks short-circuit left to right, so a bad nonce is reported before the data fields
    // are decoded.
    if (!strictBase64(f.value(QStringLiteral("_nonce")), &nonce) || nonce.size() != 12 ||
        !strictBase64(f.value(QStringLiteral("data")), &data) ||
        !strictBase64(f.value(QStringLiteral("rc4_hash__")), &hash)) {
        d.detail = QStringLiteral("field is not base64 or nonce is not 12 bytes");
        return d;
    }
    // Kept as received, as base64 text, because the reply encoders decode it again to rebuild the
    // key.
    d.nonce = f.value(QStringLiteral("_nonce")).toLatin1();

    // The last four nonce bytes are read as a big-endian minute count since the epoch; the first
    // eight are not checked. With nowMs 60,000,000 (minute 1000), minute 1015 passes and minute
    // 1016 is stale.
    const quint32 minutes = (quint32(uchar(nonce[8])) << 24) | (quint32(uchar(nonce[9])) << 16) |
                            (quint32(uchar(nonce[10])) << 8) | quint32(uchar(nonce[11]));
    if (qAbs(qint64(minutes) - nowMs / 60000) > kNonceWindowMinutes) {
        d.verdict = Verdict::StaleNonce;
        d.detail = QStringLiteral("nonce minute %1 is out of the window").arg(minutes);
        return d;
    }

    const QByteArray sn = signedNonce(ssecurity, nonce);
    QMap<QString, QByteArray> encrypted;
    encrypted.insert(QStringLiteral("data"), f.value(QStringLiteral("data")).toLatin1());
    encrypted.insert(QStringLiteral("rc4_hash__"), f.value(QStringLiteral("rc4_hash__")).toLatin1());
    // The signature covers the base64 ciphertext as received, not the decrypted values.
    if (fieldHash(uri, encrypted, sn) != f.value(QStringLiteral("signature")).toLatin1()) {
        d.verdict = Verdict::BadSignature;
        d.detail = QStringLiteral("signature mismatch");
        return d;
    }

    // One running key stream: "data" first, then "rc4_hash__".
    SimRc4 rc4(rc4Key(sn));
    rc4.apply(data);
    rc4.apply(hash);
    QMap<QString, QByteArray> plain;
    plain.insert(QStringLiteral("data"), data);
    // The decrypted rc4_hash__ must be the base64 SHA-1 text over the URI, the plain data and the
    // signed nonce.
    if (fieldHash(uri, plain, sn) != hash) {
        d.verdict = Verdict::BadHash;
        d.detail = QStringLiteral("rc4_hash__ mismatch");
        return d;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject()) {
        d.verdict = Verdict::NotJson;
        d.detail = QStringLiteral("data is not a JSON object");
        return d;
    }
    d.params = doc.object();
    d.verdict = Verdict::Ok;
    return d;
}

QByteArray encodeRawReply(const QByteArray& plain, const QByteArray& nonceBase64, const QByteArray& ssecurity) {
    // A new RC4 object starts the key stream from its beginning for the reply.
    SimRc4 rc4(rc4Key(signedNonce(ssecurity, QByteArray::fromBase64(nonceBase64))));
    QByteArray bytes = plain;
    rc4.apply(bytes);
    return bytes.toBase64();
}

QByteArray encodeReply(const QJsonObject& reply, const QByteArray& nonceBase64, const QByteArray& ssecurity) {
    return encodeRawReply(QJsonDocument(reply).toJson(QJsonDocument::Compact), nonceBase64, ssecurity);
}

QByteArray decodeReply(const QByteArray& body, const QByteArray& nonceBase64, const QByteArray& ssecurity) {
    SimRc4 rc4(rc4Key(signedNonce(ssecurity, QByteArray::fromBase64(nonceBase64))));
    QByteArray bytes = QByteArray::fromBase64(body);
    rc4.apply(bytes);
    return bytes;
}

QByteArray encodeRequest(const QJsonObject& params, const QString& uri, const QByteArray& ssecurity,
                         const QByteArray& nonce12) {
    const QByteArray sn = signedNonce(ssecurity, nonce12);
    QMap<QString, QByteArray> fields;
    fields.insert(QStringLiteral("data"), QJsonDocument(params).toJson(QJsonDocument::Compact));
    // At this point the map holds only data, so the hash covers the plain data, as decodeRequest
    // expects.
    fields.insert(QStringLiteral("rc4_hash__"), fieldHash(uri, fields, sn));
    SimRc4 rc4(rc4Key(sn));
    // One key stream runs in map order: data first, then rc4_hash__.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        QByteArray v = it.value();
        rc4.apply(v);
        it.value() = v.toBase64();
    }
    // The signature is taken over the base64 ciphertexts, before _nonce is added.
    fields.insert(QStringLiteral("signature"), fieldHash(uri, fields, sn));
    fields.insert(QStringLiteral("_nonce"), nonce12.toBase64());
    QByteArrayList parts;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        parts << it.key().toUtf8() + '=' + it.value().toPercentEncoding();
    return parts.join('&');
}

}  // namespace CloudEnvelope
}  // namespace sim
