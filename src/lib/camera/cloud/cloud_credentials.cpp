/*
 * Keeps the signed-in account's user id, service token and ssecurity in one process-wide store
 * guarded by a read-write lock. set() and clear() replace all three under the write lock; each
 * getter copies one field under the read lock. Two getter calls in a row can therefore fall on
 * either side of a set(). accountCookies builds cookies from the values it is given, not from the
 * store.
 */
#include "camera/cloud/cloud_credentials.h"

#include "utils/deployment.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {

struct Store {
    QReadWriteLock lock;
    QString userId;
    QString serviceToken;
    QString ssecurity;
};

// A function-local static, built on first use; C++ makes that first construction thread-safe.
Store& store() {
    static Store s;
    return s;
}

QNetworkCookie accountCookie(const char* name, const QString& value) {
    // The value is converted to Latin-1, and the domain is read from the deployment on every call.
    QNetworkCookie cookie(QByteArray(name), value.toLatin1());
    cookie.setDomain(Deployment::instance().cookieDomain);
    cookie.setPath(QStringLiteral("/"));
    return cookie;
}

}  // namespace

void CloudCredentials::set(const QString& userId, const QString& serviceToken, const QString& ssecurity) {
    QWriteLocker lock(&store().lock);
    store().userId = userId;
    store().serviceToken = serviceToken;
    store().ssecurity = ssecurity;
}

void CloudCredentials::clear() {
    set(QString(), QString(), QString());
}

QString CloudCredentials::userId() {
    QReadLocker lock(&store().lock);
    return store().userId;
}

QString CloudCredentials::serviceToken() {
    QReadLocker lock(&store().lock);
    return store().serviceToken;
}

QString CloudCredentials::ssecurity() {
    QReadLocker lock(&store().lock);
    return store().ssecurity;
}

QList<QNetworkCookie> CloudCredentials::accountCookies(const QString& userId, const QString& serviceToken) {
    return {accountCookie("userId", userId), accountCookie("serviceToken", serviceToken)};
}
