/*
 * Wraps one API call. encodeRequest makes a fresh nonce, derives the RC4 key from the account
 * secret and that nonce, encrypts and signs the form fields, and stores the nonce. decodeResponse
 * derives the same key again from the stored nonce. So decodeResponse must follow the
 * encodeRequest of the request whose reply it decodes, and a second encodeRequest replaces the
 * nonce.
 */
#include "camera/cloud/request_envelope.h"

#include "camera/cloud/cloud_credentials.h"
#include "camera/cloud/rc4_drop_coder.h"
#include "camera/cloud/stream_key.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QtEndian>

#include <sodium.h>

RequestEnvelope::RequestEnvelope() : RequestEnvelope(CloudCredentials::ssecurity()) {}

RequestEnvelope::RequestEnvelope(const QString& ssecurity) : ssecurity_(ssecurity) {
    StreamKey::ensureSodium();
}

QByteArray RequestEnvelope::makeNonce() {
    StreamKey::ensureSodium();
    QByteArray nonce(kNonceBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(nonce.data());
    randombytes_buf(bytes, 8);
    // Clearing the top bit of each random byte keeps every value in 0..127.
    for (int k = 0; k < 8; ++k) bytes[k] &= 0x7f;
    // Example: 3,600,000 ms since the epoch gives 60 minutes, written as bytes 00 00 00 3C.
    const quint32 minutes = quint32(QDateTime::currentMSecsSinceEpoch() / 60000);
    qToBigEndian(minutes, bytes + 8);
    return nonce;
}

QString RequestEnvelope::signedNonce(const QString& ssecurity, const QString& nonceBase64) {
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(QByteArray::fromBase64(ssecurity.toLatin1()));
    sha.addData(QByteArray::fromBase64(nonceBase64.toLatin1()));
    return QString::fromLatin1(sha.result().toBase64());
}

QString RequestEnvelope::hashFields(const QString& uri, const QMap<QString, QString>& fields,
                                    const QString& signedNonce) {
    QStringList items{QStringLiteral("POST"), uri};
    // QMap iterates its keys in ascending order.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        items.append(it.key() + QLatin1Char('=') + it.value());
    items.append(signedNonce);
    // For fields {data: "x"} the hashed text is "POST&" + uri + "&data=x&" + signedNonce.
    const QByteArray digest = QCryptographicHash::hash(items.join(QLatin1Char('&')).toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toBase64());
}

QByteArray RequestEnvelope::encodeRequest(const QByteArray& data, const QString& uri) {
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("data"), QString::fromUtf8(data));

    nonce_ = QString::fromLatin1(makeNonce().toBase64());
    const QString key = signedNonce(ssecurity_, nonce_);
    // The coder's stream starts after its 1024-byte drop and keeps running across both encode
    // calls below.
    RC4DropCoder coder(key);

    // rc4_hash__ is computed over the plaintext data field, before anything is encrypted.
    fields.insert(QStringLiteral("rc4_hash__"), hashFields(uri, fields, key));
    // "data" before "rc4_hash__": both are encrypted by one running stream.
    for (auto it = fields.begin(); it != fields.end(); ++it) it.value() = coder.encode(it.value());
    // signature is computed over the encrypted data and rc4_hash__ values, with the same key.
    const QString signature = hashFields(uri, fields, key);

    fields.insert(QStringLiteral("signature"), signature);
    fields.insert(QStringLiteral("_nonce"), nonce_);
    QByteArray body;
    // Keys come out ascending (_nonce, data, rc4_hash__, signature), and only the values are
    // percent-encoded.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (!body.isEmpty()) body.append('&');
        body.append(it.key().toUtf8());
        body.append('=');
        body.append(QUrl::toPercentEncoding(it.value()));
    }
    return body;
}

QByteArray RequestEnvelope::decodeResponse(const QByteArray& body) const {
    // A new coder starts again from the drop point, so the reply is decrypted from stream position
    // 1024, not from where encodeRequest's coder stopped.
    RC4DropCoder coder(signedNonce(ssecurity_, nonce_));
    // Surrounding whitespace, such as a trailing newline, is trimmed before base64 decoding.
    return coder.decode(body.trimmed());
}
