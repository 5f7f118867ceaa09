/*
 * Recursively copies a JSON object and replaces the value of any key that isSecretKey accepts with
 * "***". It descends into nested objects and arrays through maskValue and maskArray. Scalars under
 * other keys pass through unchanged, and maskedJson serialises the result compactly.
 */
#include "camera/cloud/log_mask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace LogMask {
namespace {

const QString kMask = QStringLiteral("***");

// Declared ahead because maskArray and maskValue call each other.
QJsonValue maskValue(const QJsonValue& value);

QJsonArray maskArray(const QJsonArray& array) {
    QJsonArray out;
    for (const QJsonValue& v : array) out.append(maskValue(v));
    return out;
}

QJsonValue maskValue(const QJsonValue& value) {
    // Objects inside arrays go back through masked(), so secret keys are found at any depth.
    if (value.isObject()) return masked(value.toObject());
    if (value.isArray()) return maskArray(value.toArray());
    return value;
}

}  // namespace

bool isSecretKey(const QString& key) {
    static const char* const kParts[] = {"pincode",  "password", "passwd", "token",  "secret",
                                         "security", "private",  "shared", "cookie", "credential"};
    // Matching ignores case: "userToken" contains "token" and is masked.
    const QString k = key.toLower();
    for (const char* part : kParts) {
        if (k.contains(QLatin1String(part))) return true;
    }
    // These short names match only whole keys, so "PIN" is masked but "keyboard" and "spinner" are
    // not.
    return k == QLatin1String("pwd") || k == QLatin1String("pin") || k == QLatin1String("key") ||
           k == QLatin1String("sign");
}

QJsonObject masked(const QJsonObject& object) {
    QJsonObject out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        out.insert(it.key(), isSecretKey(it.key()) ? QJsonValue(kMask) : maskValue(it.value()));
    return out;
}

QString maskedJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(masked(object)).toJson(QJsonDocument::Compact));
}

}  // namespace LogMask
