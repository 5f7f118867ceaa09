#pragma once

#include "sim/http/http_router.h"

#include <QJsonObject>
#include <QString>

namespace sim {

class SimCatalogue;

// The client-configuration host: the country list and the device profiles,
// both made from the catalogue. Query items ("uuid", "guid") are ignored.
class ConfigHost {
public:
    static constexpr const char* kCountryPath = "/desktop-client-config/country.conf";
    static constexpr const char* kDeviceProfilePath = "/desktop-client-config/p2p_type_v2.conf";

    ConfigHost(const SimCatalogue* catalogue, const QString& host) : catalogue_(catalogue), host_(host) {}

    void addRoutes(HttpRouter& router) const;

    // {"result":"ok","code":0,"description":...,"data":{group:[[country...]]}}
    QJsonObject countryDocument() const;
    // {"devices":[profile...]}
    QJsonObject deviceProfileDocument() const;

private:
    const SimCatalogue* catalogue_;
    QString host_;
};

}  // namespace sim
