#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

// The per-user settings document "app_info" in the directory "Config" of the
// application data location: values addressed by group and key, saved on
// every change.
class AppInfoStore {
public:
    static AppInfoStore& instance();

    // Makes sure "Config" exists, migrates an older "app_info" from
    // "<appDir>/<application name>.config/", then reads the document. An
    // unreadable document starts empty. dataDir empty: the application data
    // location.
    void load(const QString& appDir, const QString& dataDir = QString());

    QJsonValue value(const QString& group, const QString& key, const QJsonValue& fallback = QJsonValue(QJsonValue::Undefined)) const;
    // Stores and saves at once; false when the file could not be written.
    bool setValue(const QString& group, const QString& key, const QJsonValue& value);
    bool remove(const QString& group, const QString& key);

    QString filePath() const;

private:
    AppInfoStore() = default;
    bool saveLocked() const;

    mutable QMutex mutex_;
    QString configDir_;
    QJsonObject doc_;
};
