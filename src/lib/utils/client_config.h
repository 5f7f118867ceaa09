#pragma once

#include "utils/device_profile.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMutex>
#include <QString>

struct ClientSettings {
    QString machineCode = QStringLiteral("cn");
    qint32 language = 0;  // 0 Chinese, 1 English
};

struct CountryInfo {
    QString name;
    QString machineCode;
    QString countryCode;
};

struct LanguageInfo {
    qint32 id = 0;
    QString name;
};

// Process-wide client configuration: region and language, the country list,
// the device profiles and the IoT API base address.
class ClientConfig {
public:
    static ClientConfig& instance();

    // Once per process: device profiles, country list, local settings.
    void init();
    bool isInitialized() const { return initialized_; }

    // Writes config.dll from the current settings.
    bool saveConfig() const;

    ClientSettings& settings() { return settings_; }
    const ClientSettings& settings() const { return settings_; }
    const QList<LanguageInfo>& languages() const { return languages_; }
    const QList<CountryInfo>& countries() const { return countries_; }
    const QList<DeviceProfile>& deviceProfiles() const { return profiles_; }

    // First profile whose model equals `model` exactly.
    bool getDeviceProfile(const QString& model, DeviceProfile* out) const;

    // "https://[<region>.]<IoT API host>/app", cached for the run.
    QString apiBaseUrl();

    // The steps of init(), separately callable for tests.
    void loadDeviceProfiles();
    void parseDeviceProfiles(const QByteArray& bytes);
    void loadCountries();
    void parseCountries(const QJsonDocument& doc);
    void loadLocalConfig();

    // Drops everything and returns to the state before init() (tests only).
    void resetForTest();

    static constexpr const char* kConfigFile = "config.dll";
    static constexpr const char* kCountryCache = "country.dll";
    static constexpr const char* kProfileCache = "device_profile.dll";

private:
    ClientConfig() = default;

    mutable QMutex baseMutex_;
    bool initialized_ = false;
    QList<DeviceProfile> profiles_;
    QList<CountryInfo> countries_;
    QList<LanguageInfo> languages_;
    QString apiBaseUrl_;
    ClientSettings settings_;
};
