#pragma once

#include "sim/http/http_router.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace sim {

// The statistics host: "GET /vystats/v2" with a signed query whose
// "stat_value" is the hex of an AES-128-ECB enciphered JSON payload. The key
// is derived from the application id, key and the reporting machine's
// "device_id" exactly as the client derives it. An event whose signature or
// payload does not verify is answered with 403 and not kept.
class StatsService {
public:
    static constexpr const char* kPath = "/vystats/v2";
    static constexpr int kMaxEvents = 2000;  // oldest dropped beyond this

    StatsService(const QString& host, const QString& appId, const QString& appKey, const QString& salt)
        : host_(host), appId_(appId), appKey_(appKey), salt_(salt) {}

    void addRoutes(HttpRouter& router);

    // Every kept event, oldest first: {"key","type","value","startTS","endTS",
    // "version","device_id","channel","sdk_version","vystatv"}.
    QJsonArray events() const;
    void clear() { events_.clear(); }
    int rejected() const { return rejected_; }

    // The helpers the service checks with, public for the tests.
    static QString signatureOf(const QueryItems& items, const QString& salt);
    static QByteArray keyFor(const QString& appId, const QString& appKey, const QString& deviceId);
    static bool decrypt(const QByteArray& cipher, const QByteArray& key, QByteArray* plain);

private:
    HttpResponse handle(const HttpRequest& request);
    HttpResponse reject(const QString& why);

    QString host_;
    QString appId_;
    QString appKey_;
    QString salt_;
    QList<QJsonObject> events_;
    int rejected_ = 0;
};

}  // namespace sim
