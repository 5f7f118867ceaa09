/*
 * Performs the browser's part of the sign-in, plus other test requests, with a short-lived
 * QNetworkAccessManager per call. requestFor builds a request with manual redirects and the
 * account endpoints' preparation. run blocks until the reply finishes and copies its status, body,
 * headers and Set-Cookie values into an HttpResult. signInOnPage posts the credentials with a
 * cookie jar attached, then reads back the cookies that the jar would send to the security home
 * page.
 */
#include "page_sign_in.h"

#include "support/wait_for.h"
#include "utils/deployment.h"
#include "vyaccount/account_endpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkRequest>

namespace {

HttpResult run(QNetworkAccessManager& manager, QNetworkReply* reply) {
    Q_UNUSED(manager);
    // Waits up to 20000 ms for the reply to finish before its fields are read.
    waitFor([reply] { return reply->isFinished(); }, 20000);
    HttpResult r;
    r.error = reply->error();
    // The status is 0 when the reply carries no HTTP status attribute, as on a connection failure.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.headers = reply->rawHeaderPairs();
    r.setCookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    // The reply is a child of the manager, so it is freed either on the event loop or when the
    // caller's manager goes out of scope.
    reply->deleteLater();
    return r;
}

QNetworkRequest requestFor(const QUrl& url, const QList<QNetworkCookie>& cookies) {
    QNetworkRequest request(url);
    // Manual redirects keep a 302 and its Set-Cookie headers in the result instead of following
    // them; signInOnPage relies on seeing the 302.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    AccountEndpoints::prepare(request, cookies);
    return request;
}

}  // namespace

QByteArray HttpResult::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QString HttpResult::cookie(const QByteArray& name) const {
    for (const QNetworkCookie& c : setCookies)
        if (c.name() == name) return QString::fromLatin1(c.value());
    return {};
}

HttpResult httpGet(const QUrl& url, const QList<QNetworkCookie>& cookies) {
    QNetworkAccessManager manager;
    return run(manager, manager.get(requestFor(url, cookies)));
}

HttpResult httpPostForm(const QUrl& url, const QUrlQuery& form, const QList<QNetworkCookie>& cookies) {
    QNetworkAccessManager manager;
    QNetworkRequest request = requestFor(url, cookies);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return run(manager, manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8()));
}

PageCookies signInOnPage(const QString& user, const QString& password) {
    QNetworkAccessManager manager;
    // The manager owns the jar, and the jar collects the Set-Cookie headers of the post, so it can
    // be queried by URL afterwards.
    auto* jar = new QNetworkCookieJar(&manager);
    manager.setCookieJar(jar);
    const QString host = Deployment::instance().accountHost;
    // The form starts from the query items already in the sign-in page URL, and the user and
    // password are added after them.
    QUrlQuery form(AccountEndpoints::signInPageUrl());
    form.addQueryItem(QStringLiteral("user"), user);
    form.addQueryItem(QStringLiteral("password"), password);
    QNetworkRequest request = requestFor(QUrl(QStringLiteral("https://%1/pass/serviceLoginAuth").arg(host)), {});
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const HttpResult posted = run(manager, manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8()));
    PageCookies out;
    // Only a 302 counts as a sign-in; any other status returns empty PageCookies, whose ok() is
    // false.
    if (posted.status != 302) return out;
    const QUrl home(QStringLiteral("https://%1%2").arg(host, AccountEndpoints::securityHomePath()));
    // Asking the jar for the home URL applies domain, path and secure rules, giving the cookies a
    // browser would send there; if a name repeats, the last one wins.
    for (const QNetworkCookie& c : jar->cookiesForUrl(home)) {
        if (c.name() == "passToken") out.passToken = QString::fromLatin1(c.value());
        if (c.name() == "userId") out.userId = QString::fromLatin1(c.value());
        if (c.name() == "deviceId") out.deviceId = QString::fromLatin1(c.value());
    }
    return out;
}
