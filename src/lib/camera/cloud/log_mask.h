#pragma once

#include <QJsonObject>
#include <QString>

// Keeps secrets out of log lines: values under secret-looking keys (pin
// codes, passwords, tokens, secrets, private or shared keys) are replaced by
// "***", at any depth.
namespace LogMask {

bool isSecretKey(const QString& key);
QJsonObject masked(const QJsonObject& object);
// Compact JSON text of the masked object.
QString maskedJson(const QJsonObject& object);

}  // namespace LogMask
