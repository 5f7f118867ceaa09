/*
 * One process-wide instance holds the settings document in memory behind a mutex. load() picks the
 * Config directory, copies an older file across once, and parses what is there. value() reads from
 * memory, while setValue() and remove() change the document and rewrite the whole file through
 * saveLocked(). Until load() has run, configDir_ is empty, so every save returns false and only
 * the in-memory document changes.
 */
#include "utils/app_info_store.h"

#include "utils/client_utility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QStandardPaths>

AppInfoStore& AppInfoStore::instance() {
    static AppInfoStore store;
    return store;
}

QString AppInfoStore::filePath() const {
    return configDir_ + QStringLiteral("/app_info");
}

void AppInfoStore::load(const QString& appDir, const QString& dataDir) {
    QMutexLocker lock(&mutex_);
    QString base = dataDir;
    if (base.isEmpty()) {
        const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
        base = locations.isEmpty() ? QDir::homePath() : locations.first();
    }
    configDir_ = base + QStringLiteral("/Config");
    if (!QDir().mkpath(configDir_)) qWarning("fail to create config path %s", qUtf8Printable(configDir_));

    const QString current = filePath();
    const QString older =
        appDir + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".config/app_info");
    // Migrates only when no current document exists, so a document already in Config is never
    // overwritten; the older file is copied, not moved.
    if (!QFile::exists(current) && QFile::exists(older)) {
        if (QFile::copy(older, current))
            qInfo("app_info migrated from %s", qUtf8Printable(older));
        else
            qWarning("fail to migrate app_info from %s", qUtf8Printable(older));
    }
    const QJsonDocument doc = QJsonDocument::fromJson(ClientUtility::readFileBytes(current));
    // Empty bytes, bad JSON or a top-level array all give an empty object, so later reads fall
    // back.
    doc_ = doc.isObject() ? doc.object() : QJsonObject();
}

QJsonValue AppInfoStore::value(const QString& group, const QString& key, const QJsonValue& fallback) const {
    QMutexLocker lock(&mutex_);
    // A missing group becomes an empty object, so the key lookup is undefined and the fallback is
    // returned.
    const QJsonValue v = doc_.value(group).toObject().value(key);
    return v.isUndefined() ? fallback : v;
}

bool AppInfoStore::setValue(const QString& group, const QString& key, const QJsonValue& value) {
    QMutexLocker lock(&mutex_);
    // The group is a copy, so it has to be inserted back for the change to reach doc_.
    QJsonObject g = doc_.value(group).toObject();
    g.insert(key, value);
    doc_.insert(group, g);
    return saveLocked();
}

bool AppInfoStore::remove(const QString& group, const QString& key) {
    QMutexLocker lock(&mutex_);
    // A group that did not exist is still inserted, empty, and the file is rewritten.
    QJsonObject g = doc_.value(group).toObject();
    g.remove(key);
    doc_.insert(group, g);
    return saveLocked();
}

bool AppInfoStore::saveLocked() const {
    // The caller must hold mutex_. An empty configDir_ means load() never ran.
    if (configDir_.isEmpty()) return false;
    if (ClientUtility::writeFile(filePath(), QJsonDocument(doc_).toJson(QJsonDocument::Indented))) return true;
    qWarning("fail to save %s", qUtf8Printable(filePath()));
    return false;
}
