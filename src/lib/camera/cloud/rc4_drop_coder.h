#pragma once

#include "camera/cloud/rc4.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// RC4 keyed with a base64 key whose first 1024 key-stream bytes are thrown
// away. One coder keeps its stream running across encode and decode calls.
class RC4DropCoder : public QObject {
public:
    static constexpr int kDropLength = 1024;

    explicit RC4DropCoder(const QString& keyBase64, QObject* parent = nullptr);

    // UTF-8 bytes of text, encrypted, as base64 text.
    QString encode(const QString& text);
    // Base64-decoded bytes, decrypted.
    QByteArray decode(const QByteArray& base64);

private:
    static QByteArray decodeKey(const QString& keyBase64);

    RC4 rc4_;
};
