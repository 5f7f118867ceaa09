/*
 * A process-wide singleton gathers the client's configuration at start. init() runs three loaders
 * in order: device profiles fetched from the config host with a local cache as fallback, the
 * country list through ClientUtility::loadConfig, and the local settings from config.dll. Results
 * are kept in plain lists that the accessors return. apiBaseUrl() builds its address from
 * settings_.machineCode and the deployment's IoT host, then caches it. Only apiBaseUrl() and
 * resetForTest() take baseMutex_; init() and the loaders lock nothing.
 */
#include "utils/client_config.h"

#include "utils/client_utility.h"
#include "utils/deployment.h"
#include "utils/http_utility.h"
#include "utils/safe_file.h"
#include "utils/structured_log.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QMutexLocker>
#include <QUuid>

namespace {

// A number or a string of digits as the profile document gives it.
qint64 profileNumber(const QJsonValue& v) {
    // "123" gives 123 and "12a" gives 0. An absent key is undefined, and toInt(0) makes it 0.
    if (v.isString()) {
        bool ok = false;
        const quint64 n = v.toString().toULongLong(&ok, 10);
        return ok ? qint64(n) : 0;
    }
    return qint64(v.toInt(0));
}

qint32 defaultLanguage() {
    // A system locale such as "zh_CN" gives 0 (Chinese); every other locale gives 1 (English),
    // matching ClientSettings.language.
    return QLocale::system().name().startsWith(QLatin1String("zh")) ? 0 : 1;
}

}  // namespace

ClientConfig& ClientConfig::instance() {
    static ClientConfig config;
    return config;
}

void ClientConfig::init() {
    // initialized_ is set only after all three loaders return, so a second call does nothing.
    if (initialized_) return;
    loadDeviceProfiles();
    loadCountries();
    loadLocalConfig();
    initialized_ = true;
}

void ClientConfig::loadDeviceProfiles() {
    const QString url =
        Deployment::instance().configBaseUrl() + QStringLiteral("/desktop-client-config/p2p_type_v2.conf");
    QByteArray bytes;
    // Each request carries a newly generated UUID under "guid". A successful download replaces the
    // cache; a failed one falls back to the cache. If writing the cache fails, the downloaded
    // bytes are still parsed.
    if (HttpUtility::syncGet(url, bytes, {{QStringLiteral("guid"), QUuid::createUuid().toString()}})) {
        if (!ClientUtility::writeFile(QLatin1String(kProfileCache), bytes))
            ULO_LOG_ERROR("open local config failed, " << kProfileCache);
    } else {
        bytes = ClientUtility::readFileBytes(QLatin1String(kProfileCache));
    }
    parseDeviceProfiles(bytes);
}

void ClientConfig::parseDeviceProfiles(const QByteArray& bytes) {
    // Cleared first, so a document that fails to parse leaves no profiles at all, not the previous
    // ones.
    profiles_.clear();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (doc.isNull() || err.error != QJsonParseError::NoError) {
        qCritical("invalid device profile bytes, %s", qUtf8Printable(err.errorString()));
        return;
    }
    // A missing "devices" key gives an empty array. An entry that is not an object becomes a
    // profile with an empty model and zero fields.
    const QJsonArray devices = doc.object().value(QLatin1String("devices")).toArray();
    for (const QJsonValue& entry : devices) {
        const QJsonObject o = entry.toObject();
        const QJsonObject video = o.value(QLatin1String("video_encoding")).toObject();
        const QJsonObject audio = o.value(QLatin1String("audio_encoding")).toObject();
        DeviceProfile p;
        p.model = o.value(QLatin1String("model")).toString();
        p.nesk_version = profileNumber(o.value(QLatin1String("nesk_version")));
        p.full_encrypt = profileNumber(o.value(QLatin1String("full_encrypt")));
        p.video_codec = video.value(QLatin1String("codec")).toInt(0);
        p.audio_codec = audio.value(QLatin1String("codec")).toInt(0);
        p.sample_rate = audio.value(QLatin1String("sampleRate")).toInt(0);
        p.sample_size = audio.value(QLatin1String("sampleSize")).toInt(0);
        p.channel_count = audio.value(QLatin1String("channelCount")).toInt(0);
        p.ptz_direction = o.value(QLatin1String("ptz_direction")).toInt(0);
        p.version = o.value(QLatin1String("version")).toInt(0);
        profiles_.append(p);
    }
    qInfo("there are %d devices in p2p_type", int(devices.size()));
}

// A linear scan that stops at the first match. out may be null to test only whether the model
// exists.
bool ClientConfig::getDeviceProfile(const QString& model, DeviceProfile* out) const {
    for (const DeviceProfile& p : profiles_) {
        if (p.model == model) {
            if (out) *out = p;
            return true;
        }
    }
    return false;
}

void ClientConfig::loadCountries() {
    const QString url = Deployment::instance().configBaseUrl() +
                        QStringLiteral("/desktop-client-config/country.conf?uuid=") + QUuid::createUuid().toString();
    parseCountries(ClientUtility::loadConfig(url, QLatin1String(kCountryCache)));
}

void ClientConfig::parseCountries(const QJsonDocument& doc) {
    countries_.clear();
    // A failed fetch with no usable cache gives a null document and an empty country list.
    if (doc.isNull() || doc.isEmpty()) return;
    const QJsonObject o = doc.object();
    const QJsonValue result = o.value(QLatin1String("result"));
    const QJsonValue code = o.value(QLatin1String("code"));
    // Both values go through toVariant, so a code of 0 or "0" passes. {"result":"ok","code":0} is
    // accepted, while {"result":"ok"} is rejected.
    if (!result.isString() || result.toString() != QLatin1String("ok") || code.isUndefined() ||
        code.toVariant().toInt() != 0) {
        qCritical("load country failed, result = %s, code = %d, description = %s",
                  qUtf8Printable(result.toVariant().toString()), code.toVariant().toInt(),
                  qUtf8Printable(o.value(QLatin1String("description")).toVariant().toString()));
        return;
    }
    const QJsonObject data = o.value(QLatin1String("data")).toObject();
    if (data.isEmpty()) {
        qCritical("country data is empty, %s", doc.toJson(QJsonDocument::Compact).constData());
        return;
    }
    // QJsonObject iterates its keys in ascending order.
    for (auto group = data.constBegin(); group != data.constEnd(); ++group) {
        // The expected shape is data → group key → array of arrays of country objects, flattened
        // into one list in key order.
        for (const QJsonValue& list : group.value().toArray()) {
            for (const QJsonValue& item : list.toArray()) {
                const QJsonObject c = item.toObject();
                countries_.append({c.value(QLatin1String("name")).toVariant().toString(),
                                   c.value(QLatin1String("machineCode")).toVariant().toString(),
                                   c.value(QLatin1String("countryCode")).toVariant().toString()});
            }
        }
    }
    qInfo("load countries, count = %d", int(countries_.size()));
}

void ClientConfig::loadLocalConfig() {
    // Starts from the defaults (machineCode "cn") and the locale's language, which stay whenever
    // the file or a key is missing.
    settings_ = ClientSettings();
    settings_.language = defaultLanguage();
    languages_ = {{0, QCoreApplication::translate("CommonStringTable", "CST_LANGUAGE_CHINESE")},
                  {1, QCoreApplication::translate("CommonStringTable", "CST_LANGUAGE_ENGLISH")}};

    QByteArray bytes;
    const SafeFile::ReadResult read =
        SafeFile::readRegular(QLatin1String(kConfigFile), ClientUtility::kMaxDocumentBytes, &bytes);
    if (read == SafeFile::ReadResult::Missing) {
        qCritical("config file not exist");
        return;
    }
    if (read == SafeFile::ReadResult::Failed) {
        qCritical("open config file failed");
        return;
    }
    // A device, a pipe or a huge file is a broken document: the parser's
    // error path below keeps the defaults.
    if (read != SafeFile::ReadResult::Ok) qCritical("config file ignored, %s", SafeFile::describe(read));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (doc.isNull() || err.error != QJsonParseError::NoError) {
        qCritical("config json invalide, %d", int(err.error));
        return;
    }
    const QJsonObject o = doc.object();
    // Each key overrides only when present. Through toVariant, a language of "1" given as a string
    // still gives 1.
    if (o.contains(QLatin1String("machineCode")))
        settings_.machineCode = o.value(QLatin1String("machineCode")).toVariant().toString();
    if (o.contains(QLatin1String("language")))
        settings_.language = o.value(QLatin1String("language")).toVariant().toInt();
}

// Writes only these two keys, replacing the file through ClientUtility::writeFile.
bool ClientConfig::saveConfig() const {
    QJsonObject o;
    o.insert(QStringLiteral("machineCode"), settings_.machineCode);
    o.insert(QStringLiteral("language"), settings_.language);
    const QByteArray text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)).toLatin1();
    if (ClientUtility::writeFile(QLatin1String(kConfigFile), text)) return true;
    qCritical("save config file failed");
    return false;
}

QString ClientConfig::apiBaseUrl() {
    QMutexLocker lock(&baseMutex_);
    // After the first call the address is fixed; a later change to settings_.machineCode has no
    // effect until resetForTest().
    if (!apiBaseUrl_.isEmpty()) return apiBaseUrl_;
    const QString& host = Deployment::instance().iotApiHost;
    QString code = settings_.machineCode;
    if (!code.isEmpty() && code != QLatin1String("cn") && !ClientUtility::isDnsLabel(code)) {
        // The region becomes part of a host name: never let a downloaded or
        // edited value change which host the requests go to.
        ULO_LOG_ERROR("invalid machine code, use the default region, " << code);
        code.clear();
    }
    if (!code.isEmpty() && code != QLatin1String("cn"))
        apiBaseUrl_ = QStringLiteral("https://") + code + QLatin1Char('.') + host + QStringLiteral("/app");
    else
        apiBaseUrl_ = QStringLiteral("https://") + host + QStringLiteral("/app");
    return apiBaseUrl_;
}

void ClientConfig::resetForTest() {
    QMutexLocker lock(&baseMutex_);
    initialized_ = false;
    profiles_.clear();
    countries_.clear();
    languages_.clear();
    apiBaseUrl_.clear();
    settings_ = ClientSettings();
}
