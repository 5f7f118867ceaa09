#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

class QNetworkRequest;

// Addresses and request details shared by the account sign-in objects. Every
// address is on the deployment's account hosts, always over https.
namespace AccountEndpoints {

// The sign-in page: "/pass/serviceLogin" with sid=passport, _json=false,
// passive=true, hidden=fasle, _locale=zh_CN, in that order.
QUrl signInPageUrl();
// The path the service redirects to after a successful sign-in.
QString securityHomePath();
// The JSON service login for sid and userId.
QUrl serviceLoginUrl(const QString& sid, const QString& userId);
// "/pass/logout" for userId, calling back to the account host's root.
QUrl logoutUrl(const QString& userId);
// "/pass/usersCard" for userId on the account API host.
QUrl usersCardUrl(const QString& userId);
// The account host's root address ("https://<account host>/").
QString accountRoot();

// The pass token cookies the account service expects.
QList<QNetworkCookie> passTokenCookies(const QString& passToken, const QString& userId, const QString& deviceId);
// The User-Agent and the given cookies on a request.
void prepare(QNetworkRequest& request, const QList<QNetworkCookie>& cookies = {});

// What a log line may show of a URL: scheme, host and path. Queries of the
// account service carry tickets, signatures and user data.
QString loggable(const QUrl& url);

// The watchdog time of the account requests (10,000 ms); tests shorten it.
int timeoutMs();
void setTimeoutMsForTest(int ms);

}  // namespace AccountEndpoints
