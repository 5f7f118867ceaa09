#include "vyaccount/credential_store.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QHash<QString, QJsonObject>& records() {
    static QHash<QString, QJsonObject> r;
    return r;
}
}  // namespace

bool CredentialStore::store(const QString& key, const QJsonObject& record) {
    QMutexLocker lock(&g_mutex);
    records().insert(key, record);
    return true;
}

bool CredentialStore::restore(const QString& key, QJsonObject* record) {
    QMutexLocker lock(&g_mutex);
    auto it = records().constFind(key);
    if (it == records().constEnd()) return false;
    if (record) *record = it.value();
    return true;
}

bool CredentialStore::remove(const QString& key) {
    QMutexLocker lock(&g_mutex);
    records().remove(key);
    return true;
}
