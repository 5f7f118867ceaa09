#include "utils/vy_stat.h"

#include "utils/deployment.h"
#include "utils/http_utility.h"
#include "utils/m_network_reply.h"
#include "utils/stored_settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

namespace {

constexpr const char* kChannel = "default_channel";
constexpr const char* kProtocolVersion = "3";
constexpr const char* kSdkVersion = "2.0.0";
constexpr const char* kCategory = "default_category";

QMutex g_versionMutex;
QString g_version;

// GUI-thread state, made on first use.
QString g_deviceId;
QNetworkAccessManager* g_manager = nullptr;
int g_pending = 0;
int g_timeoutMs = MNetworkReply::kDefaultTimeoutMs;

QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

void VyStat::setVersion(const QString& version) {
    QMutexLocker lock(&g_versionMutex);
    g_version = version;
}

QString VyStat::version() {
    QMutexLocker lock(&g_versionMutex);
    return g_version;
}

void VyStat::reportAction(const QString& key) {
    report(key, QStringLiteral("event"), 1);
}

void VyStat::reportError(const QString& key, int value) {
    report(key + QLatin1String("_error"), QStringLiteral("property"), value);
}

int VyStat::pendingUploads() {
    return g_pending;
}

QString VyStat::newDeviceId() {
    QByteArray bytes(kDeviceIdBytes, '\0');
    // The system's random source (getrandom): nothing of the machine in it.
    for (char& b : bytes) b = char(QRandomGenerator::system()->bounded(256));
    return hex(bytes);
}

bool VyStat::isDeviceId(const QString& text) {
    if (text.size() != 2 * kDeviceIdBytes) return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString VyStat::deviceId() {
    if (!g_deviceId.isEmpty()) return g_deviceId;
    const QString stored = StoredSettings::kStatsDeviceId.value();
    if (isDeviceId(stored)) {
        g_deviceId = stored;
        return g_deviceId;
    }
    // The first report of this installation, or a value someone edited. Not
    // stored: this run keeps the id, the next one makes another.
    g_deviceId = newDeviceId();
    if (!StoredSettings::kStatsDeviceId.setValue(g_deviceId)) qWarning("vystat: installation id not stored");
    return g_deviceId;
}

QByteArray VyStat::keyFor(const QString& appId, const QString& appKey, const QString& deviceId) {
    const QString seed = QStringLiteral("seed:%1-%2-%3").arg(appId, appKey, deviceId);
    return QCryptographicHash::hash(seed.toLatin1(), QCryptographicHash::Md5).toHex().left(16).toUpper();
}

QByteArray VyStat::payload(const QString& key, const QString& type, qint64 value, qint64 endTs) {
    const QJsonObject entry{
        {QStringLiteral("key"), key}, {QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
    const QJsonObject content{{QStringLiteral("category"), QLatin1String(kCategory)},
                              {QStringLiteral("values"), QJsonArray{entry}}};
    const QJsonObject event{{QStringLiteral("endTS"), endTs},
                            {QStringLiteral("startTS"), endTs - 1},
                            {QStringLiteral("content"), QJsonArray{content}}};
    return QJsonDocument(QJsonArray{event}).toJson(QJsonDocument::Indented);
}

QString VyStat::signatureOf(const QueryItems& items, const QString& salt) {
    QMap<QString, QString> sorted;
    for (const auto& item : items)
        if (item.first != QLatin1String("sign")) sorted.insert(item.first, item.second);
    QString text;
    for (auto it = sorted.constBegin(); it != sorted.constEnd(); ++it) text += it.key() + it.value();
    text += salt;
    return hex(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5));
}

void VyStat::setDeviceIdForTest(const QString& deviceId) {
    g_deviceId = deviceId;
}

void VyStat::setTimeoutForTest(int ms) {
    g_timeoutMs = ms;
}

void VyStat::report(const QString& key, const QString& type, qint64 value) {
    const Deployment& deployment = Deployment::instance();
    if (deployment.statsHost.isEmpty()) return;  // reporting switched off

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray key16 = keyFor(deployment.statsAppId, deployment.statsAppKey, deviceId());
    QByteArray cipher;
    if (!HttpUtility::aesEncryptChecked(payload(key, type, value, now), key16, &cipher)) {
        // A half-enciphered buffer is worth nothing to the service and may
        // carry the plain payload; the event is dropped.
        qWarning("vystat err: event %s not enciphered, not sent", qUtf8Printable(key));
        return;
    }
    upload(hex(cipher));
}

void VyStat::upload(const QString& statValue) {
    const Deployment& deployment = Deployment::instance();
    QueryItems items{{QStringLiteral("app_id"), deployment.statsAppId},
                     {QStringLiteral("app_key"), deployment.statsAppKey},
                     {QStringLiteral("channel"), QLatin1String(kChannel)},
                     {QStringLiteral("vystatv"), QLatin1String(kProtocolVersion)},
                     {QStringLiteral("version"), version()},
                     {QStringLiteral("sdk_version"), QLatin1String(kSdkVersion)},
                     {QStringLiteral("device_id"), deviceId()},
                     {QStringLiteral("stat_value"), statValue}};
    items.append({QStringLiteral("sign"), signatureOf(items, deployment.statsSalt)});

    // Every value is percent-encoded in full ("+" included), so what the
    // service decodes is exactly what was signed.
    QByteArray query;
    for (const auto& item : items) {
        if (!query.isEmpty()) query += '&';
        query += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    // Over TLS: the query carries the installation's id, and the key of the
    // payload's cipher is derived from it, so TLS is what keeps the event
    // from anyone on the path.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(deployment.statsHost);
    url.setPath(QLatin1String(kPath));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

    QNetworkRequest request(url);
    HttpUtility::setUserAgent(request);
    if (!g_manager) g_manager = new QNetworkAccessManager();
    QNetworkReply* reply = g_manager->get(request);
    ++g_pending;
    new MNetworkReply(reply, g_timeoutMs);
    auto* receiver = new VyStatReceiver(reply);
    QObject::connect(reply, &QNetworkReply::finished, receiver, &VyStatReceiver::onPostFinished);
}

void VyStatReceiver::onPostFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(parent());
    if (!reply) return;
    --g_pending;
    if (reply->error() != QNetworkReply::NoError) {
        // The error text and the body may quote the request, whose query
        // carries the installation's id, the event and its signature:
        // numbers only.
        qWarning("vystat err: reply error %d, statusCode = %d", int(reply->error()),
                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    }
    reply->deleteLater();
}
