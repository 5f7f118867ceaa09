#pragma once

#include <QJsonObject>
#include <QString>

// The cached account record in the desktop's Secret Service (service
// "tavio.camera"), through QtKeychain. Each call waits for its job in a local
// event loop. There is no fallback: where no Secret Service answers, the
// call fails with a warning and nothing is written anywhere else.
class CredentialStore {
public:
    static constexpr const char* kService = "tavio.camera";

    static bool store(const QString& key, const QJsonObject& record);
    // False when the entry is missing, unreadable or not a JSON object.
    static bool restore(const QString& key, QJsonObject* record);
    static bool remove(const QString& key);
};
