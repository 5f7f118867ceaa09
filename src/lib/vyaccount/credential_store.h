#pragma once

#include <QJsonObject>
#include <QString>

// The cached account record, kept under a key of the service "tavio.camera".
// This build keeps records for the life of the process only (no secret is
// ever written to a file).
class CredentialStore {
public:
    static bool store(const QString& key, const QJsonObject& record);
    static bool restore(const QString& key, QJsonObject* record);
    static bool remove(const QString& key);
};
