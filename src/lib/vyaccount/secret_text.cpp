#include "vyaccount/secret_text.h"

#include <sodium.h>

#include <QByteArray>

namespace SecretText {

QString ownCopy(const QString& text) {
    if (text.isEmpty()) return QString();
    return QString(text.constData(), text.size());
}

void wipe(QString& text) {
    if (text.isDetached() && text.capacity() > 0) {
        // data() of a string that is its buffer's only holder is that buffer.
        sodium_memzero(text.data(), size_t(text.capacity()) * sizeof(QChar));
        text.resize(0);
        return;
    }
    text = QString();
}

QByteArray bufferBytes(const QString& text) {
    if (text.capacity() <= 0) return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(text.constData()), text.capacity() * int(sizeof(QChar)));
}

}  // namespace SecretText
