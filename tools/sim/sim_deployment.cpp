/*
 * Derives host name lists, URLs and the client's deployment document from the host fields of a
 * SimDeployment. Nothing is stored: each call recomputes its result from the current fields.
 */
#include "sim/sim_deployment.h"

namespace sim {

QString SimDeployment::cookieDomain() const {
    // "api.io.x.test" gives ".io.x.test"; a host with no dot, such as "localhost", gives
    // ".localhost".
    const int dot = iotApiHost.indexOf(QLatin1Char('.'));
    return dot < 0 ? QLatin1Char('.') + iotApiHost : iotApiHost.mid(dot);
}

QString SimDeployment::regionalIotApiPattern() const {
    return QStringLiteral("*.") + iotApiHost;
}

QString SimDeployment::storeUrl() const {
    return QStringLiteral("https://") + storeHost + QLatin1Char('/');
}

QStringList SimDeployment::hostNames() const {
    return {accountHost, accountApiHost, iotApiHost, configHost, statsHost, updateHost, storeHost};
}

QStringList SimDeployment::certificateNames() const {
    // The pattern is appended last, so the fixed names keep their order.
    return hostNames() << regionalIotApiPattern();
}

HostSet SimDeployment::hosts() const {
    return HostSet(certificateNames());
}

QJsonObject SimDeployment::document(const QString& caFile, const QString& proxyUrl) const {
    // cookie_domain and store_url are computed from the hosts rather than stored; p2p_directory is
    // empty until cameras are simulated.
    return QJsonObject{
        {QStringLiteral("account_host"), accountHost}, {QStringLiteral("account_api_host"), accountApiHost},
        {QStringLiteral("iot_api_host"), iotApiHost},  {QStringLiteral("cookie_domain"), cookieDomain()},
        {QStringLiteral("config_host"), configHost},   {QStringLiteral("stats_host"), statsHost},
        {QStringLiteral("stats_app_id"), statsAppId},  {QStringLiteral("stats_app_key"), statsAppKey},
        {QStringLiteral("stats_salt"), statsSalt},     {QStringLiteral("update_host"), updateHost},
        {QStringLiteral("store_url"), storeUrl()},     {QStringLiteral("ca_file"), caFile},
        {QStringLiteral("proxy"), proxyUrl},           {QStringLiteral("p2p_directory"), p2pDirectory},
    };
}

}  // namespace sim
