#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The signed, RC4-encrypted form of one IoT API request, and the decryption
// of its reply. The envelope remembers the nonce of the last request it
// encoded: that request's reply is decrypted under the same key.
class RequestEnvelope {
public:
    static constexpr int kNonceBytes = 12;

    // Uses the process-wide account secret.
    RequestEnvelope();
    explicit RequestEnvelope(const QString& ssecurity);

    // The form body for the compact JSON parameters `data`, signed over the
    // command path `uri`.
    QByteArray encodeRequest(const QByteArray& data, const QString& uri);
    // The decrypted bytes of a base64 reply body.
    QByteArray decodeResponse(const QByteArray& body) const;

    // Base64 of the nonce of the last encoded request.
    QString nonce() const { return nonce_; }

    // 12 bytes: eight random values 0..127, then the minutes since the epoch
    // as big-endian unsigned 32 bits.
    static QByteArray makeNonce();
    // Base64 of SHA-256(decoded ssecurity + nonce bytes): the RC4 key.
    static QString signedNonce(const QString& ssecurity, const QString& nonceBase64);
    // Base64 of SHA-1 over "POST&uri&k1=v1&...&signedNonce", keys ascending.
    static QString hashFields(const QString& uri, const QMap<QString, QString>& fields, const QString& signedNonce);

private:
    QString ssecurity_;
    QString nonce_;
};
