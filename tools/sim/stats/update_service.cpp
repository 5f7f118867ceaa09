/*
 * Holds a configurable update offer and serves it as JSON on one GET route. configure changes
 * selected fields at run time. offer and replyDocument render the same state in two shapes: a flat
 * one, and the nested LatestVersion/MirrorList one that the route returns.
 */
#include "sim/stats/update_service.h"

#include "sim/sim_log.h"

#include <QJsonArray>
#include <initializer_list>
#include <utility>

namespace sim {

UpdateService::UpdateService(const QString& host) : host_(host) {
    // Until configure replaces it, the mirror list is a single https download URL on the service's
    // own host.
    mirrors_ << QStringLiteral("https://%1/download/").arg(host);
}

void UpdateService::addRoutes(HttpRouter& router) {
    router.route(host_, QLatin1String(kPath), [this](const HttpRequest& request, const HttpResponder&) {
        // The document is rebuilt from the current fields on every request, so a configure call
        // shows up on the next one.
        if (request.method != "GET") return HttpResponse::error(405);
        return HttpResponse::json(replyDocument());
    });
}

bool UpdateService::configure(const QJsonObject& arguments, QString* why) {
    if (arguments.contains(QLatin1String("policy"))) {
        // A missing or non-integer policy reads as -1 and is refused. This check runs before any
        // field is written, so a refused call leaves every field unchanged.
        const int policy = arguments.value(QLatin1String("policy")).toInt(-1);
        if (policy < 0 || policy > 2) {
            *why = QStringLiteral("policy must be 0, 1 or 2");
            return false;
        }
        policy_ = policy;
    }
    if (arguments.contains(QLatin1String("mirrors"))) {
        QStringList mirrors;
        // The list is replaced wholesale: a non-array value gives an empty list, and a non-string
        // entry becomes an empty string.
        for (const QJsonValue& value : arguments.value(QLatin1String("mirrors")).toArray()) mirrors << value.toString();
        mirrors_ = mirrors;
    }
    const std::initializer_list<std::pair<const char*, QString*>> texts = {
        {"version", &version_}, {"filename", &filename_}, {"md5", &md5_}, {"filesize", &filesize_}};
    for (const auto& [name, field] : texts)
        if (arguments.contains(QLatin1String(name))) *field = arguments.value(QLatin1String(name)).toString();
    logLine(QStringLiteral("update offer: version %1, policy %2").arg(version_).arg(policy_));
    return true;
}

QJsonObject UpdateService::offer() const {
    return QJsonObject{
        {QStringLiteral("version"), version_},   {QStringLiteral("policy"), policy_},
        {QStringLiteral("filename"), filename_}, {QStringLiteral("md5"), md5_},
        {QStringLiteral("filesize"), filesize_}, {QStringLiteral("mirrors"), QJsonArray::fromStringList(mirrors_)}};
}

QJsonObject UpdateService::replyDocument() const {
    const QJsonObject latest{{QStringLiteral("version"), version_},
                             {QStringLiteral("md5"), md5_},
                             {QStringLiteral("filesize"), filesize_},
                             {QStringLiteral("filename"), filename_},
                             {QStringLiteral("policy"), policy_}};
    // In both shapes filesize stays a JSON string and policy a number.
    return QJsonObject{{QStringLiteral("LatestVersion"), latest},
                       {QStringLiteral("MirrorList"), QJsonArray::fromStringList(mirrors_)}};
}

}  // namespace sim
