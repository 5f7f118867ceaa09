/*
 * Serves two JSON documents on the configured host. Each document is built anew from the catalogue
 * for every request. Methods other than GET and HEAD get 405 with an Allow header.
 */
#include "sim/config_host.h"

#include "sim/sim_catalogue.h"

#include <QJsonArray>

namespace sim {

namespace {

// GET and HEAD only.
HttpResponse onlyGet(const HttpRequest& request, const std::function<HttpResponse()>& answer) {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse r = HttpResponse::error(405);
        r.setHeader("Allow", "GET, HEAD");
        return r;
    }
    return answer();
}

}  // namespace

void ConfigHost::addRoutes(HttpRouter& router) const {
    // The handlers capture this, so the ConfigHost must outlive every use of these routes in the
    // router.
    router.route(host_, QLatin1String(kCountryPath), [this](const HttpRequest& request, const HttpResponder&) {
        return onlyGet(request, [this] { return HttpResponse::json(countryDocument()); });
    });
    router.route(host_, QLatin1String(kDeviceProfilePath), [this](const HttpRequest& request, const HttpResponder&) {
        return onlyGet(request, [this] { return HttpResponse::json(deviceProfileDocument()); });
    });
}

QJsonObject ConfigHost::countryDocument() const {
    // The envelope fields are fixed, and only "data" comes from the catalogue.
    return QJsonObject{{QStringLiteral("result"), QStringLiteral("ok")},
                       {QStringLiteral("code"), 0},
                       {QStringLiteral("description"), QStringLiteral("success")},
                       {QStringLiteral("data"), catalogue_->countries()}};
}

QJsonObject ConfigHost::deviceProfileDocument() const {
    QJsonArray devices;
    // The catalogue's models become the array, in the order the catalogue returns them.
    for (const QJsonObject& model : catalogue_->models()) devices.append(model);
    return QJsonObject{{QStringLiteral("devices"), devices}};
}

}  // namespace sim
