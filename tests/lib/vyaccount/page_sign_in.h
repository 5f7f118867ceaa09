#pragma once

// What the browser does on the sign-in page, done with a network access
// manager: post the form and keep the cookies the service sets, plus small
// blocking requests for the tests of the account service.

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

struct HttpResult {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QList<QNetworkCookie> setCookies;

    QByteArray header(const QByteArray& name) const;
    // The value of a Set-Cookie of that name; empty when none.
    QString cookie(const QByteArray& name) const;
};

// Blocking requests through the deployment's proxy (Deployment::apply must
// have run); redirects are not followed.
HttpResult httpGet(const QUrl& url, const QList<QNetworkCookie>& cookies = {});
HttpResult httpPostForm(const QUrl& url, const QUrlQuery& form, const QList<QNetworkCookie>& cookies = {});

struct PageCookies {
    QString passToken;
    QString userId;
    QString deviceId;
    bool ok() const { return !passToken.isEmpty() && !userId.isEmpty() && !deviceId.isEmpty(); }
};

// Posts the sign-in form and returns the cookies a browser would hold for
// the page the service redirects to.
PageCookies signInOnPage(const QString& user, const QString& password);
