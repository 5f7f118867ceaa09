#pragma once

#include "sim/http/host_set.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace sim {

// The simulated deployment: the host names the client is told to use, the
// statistics identity and, once the servers run, where to reach them. Host
// names live under the reserved ".test" domain, so nothing here can reach a
// real service even without the proxy.
struct SimDeployment {
    QString accountHost = QStringLiteral("account.vevodu.test");
    QString accountApiHost = QStringLiteral("api.account.vevodu.test");
    QString iotApiHost = QStringLiteral("api.io.vevodu.test");
    QString configHost = QStringLiteral("cdn.vevodu.test");
    QString statsHost = QStringLiteral("stats.vevodu.test");
    QString updateHost = QStringLiteral("update.vevodu.test");
    QString storeHost = QStringLiteral("store.vevodu.test");
    QString statsAppId = QStringLiteral("2882303761520017001");
    QString statsAppKey = QStringLiteral("4830261957314");
    QString statsSalt = QStringLiteral("pqlxnbv_cfgmarker_tuvrs$%^)(*k#!&");
    QString p2pDirectory;  // "host:port" of the P2P directory, empty until cameras are simulated

    // ".io.vevodu.test": the IoT API host's parent domain with a leading dot.
    QString cookieDomain() const;
    // "*.api.io.vevodu.test": the regional IoT API hosts ("sg.api.io.vevodu.test").
    QString regionalIotApiPattern() const;
    QString storeUrl() const;
    // Every fixed host name, in a stable order.
    QStringList hostNames() const;
    // hostNames() plus the regional pattern: the server certificate's names.
    QStringList certificateNames() const;
    // The hosts the proxy and the HTTPS port answer for.
    HostSet hosts() const;

    // The document the client reads with --deployment.
    QJsonObject document(const QString& caFile, const QString& proxyUrl) const;
};

}  // namespace sim
