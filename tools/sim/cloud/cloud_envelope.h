#pragma once

#include "sim/http/http_codec.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace sim {

// The server side of the signed, RC4-encrypted request envelope of the IoT
// API: checks a request form and decrypts its parameters, and encrypts the
// reply under the request's nonce.
namespace CloudEnvelope {

enum class Verdict {
    Ok,
    Malformed,     // a field is missing or not base64
    BadSignature,  // "signature" does not match
    BadHash,       // "rc4_hash__" does not match the decrypted data
    StaleNonce,    // the nonce's minute is too far from now
    NotJson,       // the decrypted data is not a JSON object
};

struct Decoded {
    Verdict verdict = Verdict::Malformed;
    QJsonObject params;
    QByteArray nonce;  // base64 text, as received
    QString detail;    // why it was refused (never secrets)
};

// ssecurity: the session's secret, raw bytes. uri: the command path that the
// client signed (e.g. "/home/device_list").
Decoded decodeRequest(const QueryItems& form, const QString& uri, const QByteArray& ssecurity, qint64 nowMs);

// Base64 text of the encrypted reply JSON.
QByteArray encodeReply(const QJsonObject& reply, const QByteArray& nonceBase64, const QByteArray& ssecurity);
// The same for an arbitrary plain text (fault injection: garbage replies).
QByteArray encodeRawReply(const QByteArray& plain, const QByteArray& nonceBase64, const QByteArray& ssecurity);

// For tests of the simulator: the client-side encoding, written here from the
// same wire description, so a request can be made without the client.
QByteArray encodeRequest(const QJsonObject& params, const QString& uri, const QByteArray& ssecurity,
                         const QByteArray& nonce12);
QByteArray decodeReply(const QByteArray& body, const QByteArray& nonceBase64, const QByteArray& ssecurity);

// base64(SHA-256(ssecurity || nonce)), the per-request RC4 key text.
QByteArray signedNonce(const QByteArray& ssecurity, const QByteArray& nonce12);

}  // namespace CloudEnvelope
}  // namespace sim
