#pragma once

#include "utils/app_info_store.h"

#include <QJsonValue>
#include <QString>

// How a value of type T is kept in the settings document: its JSON form and
// how an absent or unreadable value falls back to the default.
template <typename T>
struct SettingTraits;

template <>
struct SettingTraits<bool> {
    using Default = bool;
    static bool fromDefault(bool d) { return d; }
    static bool read(const QJsonValue& v, bool fallback) { return v.toBool(fallback); }
    static QJsonValue toJson(bool v) { return v; }
};

template <>
struct SettingTraits<int> {
    using Default = int;
    static int fromDefault(int d) { return d; }
    static int read(const QJsonValue& v, int fallback) { return v.toInt(fallback); }
    static QJsonValue toJson(int v) { return v; }
};

template <>
struct SettingTraits<QString> {
    using Default = const char*;  // a literal, so that settings can be constants
    static QString fromDefault(const char* d) { return QString::fromUtf8(d); }
    static QString read(const QJsonValue& v, const QString& fallback) { return v.toString(fallback); }
    static QJsonValue toJson(const QString& v) { return v; }
};

// Whose a setting is: the program's, one user's (group "user_<id>") or one
// camera's (the group is the camera's id).
enum class SettingScope { Program, User, Camera };

// One stored setting: where it lives in AppInfoStore, its type and its
// default. The owner argument is the user id or camera id of a User or
// Camera setting and is ignored for a Program one.
template <typename T>
class SettingValue {
public:
    using Default = typename SettingTraits<T>::Default;

    constexpr SettingValue(SettingScope scope, const char* group, const char* key, Default fallback)
        : scope_(scope), group_(group), key_(key), default_(fallback) {}

    QString group(const QString& owner = QString()) const {
        switch (scope_) {
            case SettingScope::User: return QString::fromUtf8(group_) + owner;
            case SettingScope::Camera: return owner;
            case SettingScope::Program: break;
        }
        return QString::fromUtf8(group_);
    }
    QString key() const { return QString::fromUtf8(key_); }
    Default defaultValue() const { return default_; }

    // The stored value; the default when there is none or it has another type.
    T value(const QString& owner = QString()) const { return valueOr(SettingTraits<T>::fromDefault(default_), owner); }
    // The same with a default known only at run time.
    T valueOr(const T& fallback, const QString& owner = QString()) const {
        return SettingTraits<T>::read(AppInfoStore::instance().value(group(owner), key()), fallback);
    }
    // The stored JSON value, or the default's when there is none: for a
    // reader with rules of its own about malformed values.
    QJsonValue stored(const QString& owner = QString()) const {
        return AppInfoStore::instance().value(group(owner), key(),
                                              SettingTraits<T>::toJson(SettingTraits<T>::fromDefault(default_)));
    }
    // Stores and saves at once; false when the file could not be written.
    bool setValue(const T& v, const QString& owner = QString()) const {
        return AppInfoStore::instance().setValue(group(owner), key(), SettingTraits<T>::toJson(v));
    }
    // Stores only a change (every write saves the whole document); true when
    // the stored value is v afterwards.
    bool setIfChanged(const T& v, const QString& owner = QString()) const {
        const QJsonValue now = AppInfoStore::instance().value(group(owner), key());
        if (now == SettingTraits<T>::toJson(v)) return true;
        return setValue(v, owner);
    }
    bool remove(const QString& owner = QString()) const { return AppInfoStore::instance().remove(group(owner), key()); }

private:
    SettingScope scope_;
    const char* group_;
    const char* key_;
    Default default_;
};
