/*
 * Builds the https addresses of the account service on the deployment's account hosts, puts the
 * User-Agent and cookies on requests, cuts URLs down for logs and keeps the shared request
 * time-out. Every URL builder goes through onHost, so scheme, host, path and query are put
 * together in one place. A caller then passes its request to prepare before sending it.
 */
#include "vyaccount/account_endpoints.h"

#include "utils/deployment.h"
#include "utils/http_utility.h"
#include "utils/m_network_reply.h"

#include <QNetworkRequest>
#include <QUrlQuery>
#include <QVariant>

#include <atomic>

namespace AccountEndpoints {
namespace {

// Atomic, so a test can change the time-out while request code reads it. It starts at the network
// reply's default.
std::atomic<int> g_timeoutMs{MNetworkReply::kDefaultTimeoutMs};

QUrl onHost(const QString& host, const QString& path, const QList<QPair<QString, QString>>& items) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(path);
    QUrlQuery query;
    query.setQueryItems(items);
    // An empty item list leaves the query unset, so the URL ends at the path.
    if (!items.isEmpty()) url.setQuery(query);
    return url;
}

}  // namespace

QUrl signInPageUrl() {
    return onHost(Deployment::instance().accountHost, QStringLiteral("/pass/serviceLogin"),
                  {{QStringLiteral("sid"), QStringLiteral("passport")},
                   {QStringLiteral("_json"), QStringLiteral("false")},
                   {QStringLiteral("passive"), QStringLiteral("true")},
                   {QStringLiteral("hidden"), QStringLiteral("fasle")},
                   {QStringLiteral("_locale"), QStringLiteral("zh_CN")}});
}

QString securityHomePath() {
    return QStringLiteral("/pass/auth/security/home");
}

QUrl serviceLoginUrl(const QString& sid, const QString& userId) {
    return onHost(Deployment::instance().accountHost, QStringLiteral("/pass/serviceLogin"),
                  {{QStringLiteral("sid"), sid},
                   {QStringLiteral("_json"), QStringLiteral("true")},
                   {QStringLiteral("passive"), QStringLiteral("true")},
                   {QStringLiteral("hidden"), QStringLiteral("fasle")},
                   {QStringLiteral("userId"), userId}});
}

QString accountRoot() {
    // Returns text rather than a QUrl because logoutUrl passes it as the value of its callback
    // query item, which QUrlQuery encodes like the other items.
    return QStringLiteral("https://") + Deployment::instance().accountHost + QLatin1Char('/');
}

QUrl logoutUrl(const QString& userId) {
    return onHost(Deployment::instance().accountHost, QStringLiteral("/pass/logout"),
                  {{QStringLiteral("userId"), userId},
                   {QStringLiteral("callback"), accountRoot()},
                   {QStringLiteral("_json"), QStringLiteral("true")},
                   {QStringLiteral("passive"), QStringLiteral("true")},
                   {QStringLiteral("hidden"), QStringLiteral("false")}});
}

QUrl usersCardUrl(const QString& userId) {
    return onHost(Deployment::instance().accountApiHost, QStringLiteral("/pass/usersCard"),
                  {{QStringLiteral("ids"), userId}});
}

QList<QNetworkCookie> passTokenCookies(const QString& passToken, const QString& userId, const QString& deviceId) {
    // Each cookie value is the Latin-1 bytes of its argument.
    return {QNetworkCookie(QByteArrayLiteral("passToken"), passToken.toLatin1()),
            QNetworkCookie(QByteArrayLiteral("userId"), userId.toLatin1()),
            QNetworkCookie(QByteArrayLiteral("deviceId"), deviceId.toLatin1())};
}

void prepare(QNetworkRequest& request, const QList<QNetworkCookie>& cookies) {
    HttpUtility::setUserAgent(request);
    // An empty list sets no Cookie header, so a request prepared without cookies carries only the
    // User-Agent.
    if (!cookies.isEmpty()) request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
}

QString loggable(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

int timeoutMs() {
    return g_timeoutMs.load();
}

void setTimeoutMsForTest(int ms) {
    // Zero or a negative value restores the default, so setTimeoutMsForTest(0) resets it.
    g_timeoutMs.store(ms > 0 ? ms : MNetworkReply::kDefaultTimeoutMs);
}

}  // namespace AccountEndpoints
