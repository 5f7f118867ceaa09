/*
 * Wraps one RC4 instance keyed from a base64 string and discards its first kDropLength key-stream
 * bytes at construction. encode and decode then convert between text or base64 and the running
 * stream.
 */
#include "camera/cloud/rc4_drop_coder.h"

#include <QtGlobal>

QByteArray RC4DropCoder::decodeKey(const QString& keyBase64) {
    const QByteArray key = QByteArray::fromBase64(keyBase64.toLatin1());
    // A missing or wrong-length key is only logged; the key is still used as it is.
    if (key.isEmpty())
        qWarning("rc4 key is null");
    else if (key.size() != 32)
        qWarning("rc4Key length is invalid");
    return key;
}

RC4DropCoder::RC4DropCoder(const QString& keyBase64, QObject* parent) : QObject(parent), rc4_(decodeKey(keyBase64)) {
    QByteArray drop(kDropLength, '\0');
    // Processing 1024 zero bytes advances the stream past its first 1024 bytes.
    rc4_.process(drop);
}

QString RC4DropCoder::encode(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Empty input returns empty without advancing the stream, so later calls keep their position.
    if (bytes.isEmpty()) {
        qWarning("no block data");
        return QString();
    }
    rc4_.process(bytes);
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray RC4DropCoder::decode(const QByteArray& base64) {
    QByteArray bytes = QByteArray::fromBase64(base64);
    if (bytes.isEmpty()) {
        qWarning("no block data");
        return QByteArray();
    }
    rc4_.process(bytes);
    return bytes;
}
