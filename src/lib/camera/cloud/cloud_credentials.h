#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

// The account credentials every signed cloud request uses: written once per
// sign-in on the GUI thread, read by request objects on any thread.
class CloudCredentials {
public:
    static void set(const QString& userId, const QString& serviceToken, const QString& ssecurity);
    static void clear();

    static QString userId();
    static QString serviceToken();
    static QString ssecurity();

    // "userId" and "serviceToken" for the IoT API's parent domain, path "/".
    static QList<QNetworkCookie> accountCookies(const QString& userId, const QString& serviceToken);
};
