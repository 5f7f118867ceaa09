#pragma once

// An independent implementation of the cloud's request envelope, written
// from the wire description, to check what the client sends and to encrypt
// replies the way the cloud does.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <array>
#include <cstdint>

namespace TestCodec {

class Rc4 {
public:
    explicit Rc4(const QByteArray& key);
    void crypt(QByteArray& bytes);
    void skip(int count);

private:
    std::array<std::uint8_t, 256> s_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};

QByteArray sha1(const QByteArray& bytes);
QByteArray sha256(const QByteArray& bytes);

// The 32-byte RC4 key of a request: SHA-256 over secret + nonce.
QByteArray requestKey(const QByteArray& ssecurityRaw, const QByteArray& nonceRaw);

// Splits an x-www-form-urlencoded body; values percent-decoded.
QMap<QString, QByteArray> parseForm(const QByteArray& body);

struct DecodedRequest {
    bool ok = false;
    QString error;     // what did not check out
    QByteArray nonce;  // 12 raw bytes
    QByteArray data;   // the decrypted parameters (JSON text)
    QMap<QString, QByteArray> form;
};

// Decodes and verifies a request body signed over `uri`.
DecodedRequest decodeRequest(const QByteArray& body, const QString& uri, const QByteArray& ssecurityRaw);

// The reply body for `json`: base64 of RC4-drop-1024 under the request's key.
QByteArray encodeReply(const QByteArray& json, const QByteArray& ssecurityRaw, const QByteArray& nonceRaw);

}  // namespace TestCodec
