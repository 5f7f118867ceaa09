/*
 * Keeps a copy of the profile's cookies, fed by the cookie store's add and remove announcements,
 * so that the cookies a request to a URL would carry can be looked up. Lookups and deletion are
 * posted to the manager's own thread. A visit is posted a second time, to the caller's context, so
 * the visitor is called on the context's thread. Because both visits and deletion are queued on
 * one object, they run in the order they were asked for.
 */
#include "controls/browser_cookie_manager.h"

#include <QDateTime>
#include <QMetaObject>
#include <QWebEngineCookieStore>

BrowserCookieManager::BrowserCookieManager(QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent), store_(store) {
    // Without these connections the copy would stay empty; the store only announces changes.
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &BrowserCookieManager::onCookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &BrowserCookieManager::onCookieRemoved);
}

void BrowserCookieManager::onCookieAdded(const QNetworkCookie& cookie) {
    // A cookie with the same name, domain and path replaces the stored one, so an update never
    // adds a duplicate.
    for (QNetworkCookie& c : cookies_) {
        if (c.hasSameIdentifier(cookie)) {
            c = cookie;
            return;
        }
    }
    cookies_.append(cookie);
}

void BrowserCookieManager::onCookieRemoved(const QNetworkCookie& cookie) {
    // Walks backwards so removing an entry does not skip the next one.
    for (int i = cookies_.size() - 1; i >= 0; --i)
        if (cookies_.at(i).hasSameIdentifier(cookie)) cookies_.removeAt(i);
}

// With domain ".corp.test", host "a.corp.test" and "corp.test" match but "xcorp.test" does not.
// Without a leading dot only the exact host matches. An empty domain never matches.
bool BrowserCookieManager::matches(const QNetworkCookie& cookie, const QUrl& url) {
    const QString host = url.host().toLower();
    QString domain = cookie.domain().toLower();
    if (domain.isEmpty()) return false;
    if (domain.startsWith(QLatin1Char('.'))) {
        // A domain cookie: the domain itself and every host below it.
        domain.remove(0, 1);
        if (host != domain && !host.endsWith(QLatin1Char('.') + domain)) return false;
    } else if (host != domain) {
        return false;
    }
    if (cookie.isSecure() && url.scheme() != QLatin1String("https")) return false;
    // Session cookies have no expiry; any other cookie whose date is now or earlier is skipped.
    if (!cookie.isSessionCookie() && cookie.expirationDate() <= QDateTime::currentDateTimeUtc()) return false;
    QString cookiePath = cookie.path();
    if (cookiePath.isEmpty()) cookiePath = QStringLiteral("/");
    QString path = url.path();
    if (path.isEmpty()) path = QStringLiteral("/");
    if (path == cookiePath) return true;
    if (!path.startsWith(cookiePath)) return false;
    // A prefix match needs a boundary. Cookie path "/app" matches "/app/x", since path.at(4) is
    // '/', but not "/apple". Cookie path "/app/" matches any path under it.
    return cookiePath.endsWith(QLatin1Char('/')) || path.at(cookiePath.size()) == QLatin1Char('/');
}

QList<QNetworkCookie> BrowserCookieManager::cookiesForUrl(const QUrl& url) const {
    QList<QNetworkCookie> found;
    for (const QNetworkCookie& c : cookies_)
        if (matches(c, url)) found.append(c);
    return found;
}

void BrowserCookieManager::deleteAll() {
    // Queued like a visit, so a visit asked for after this call runs after it.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // The copy is cleared at once, so a visit queued after this sees nothing even before
            // the store announces the removals.
            cookies_.clear();
            if (store_) store_->deleteAllCookies();
        },
        Qt::QueuedConnection);
}

bool BrowserCookieManager::visitUrlCookies(const QUrl& url, BrowserCookieVisitor* visitor, QObject* context) {
    if (!visitor || !context) return false;
    QPointer<QObject> guard(context);
    // Queued behind the store's announcements that are already on their way.
    QMetaObject::invokeMethod(
        this,
        [this, url, visitor, guard]() {
            const QList<QNetworkCookie> found = cookiesForUrl(url);
            // The context is checked on the manager's thread; the visitor calls are then queued
            // onto the context's own thread.
            if (guard.isNull()) return;
            QMetaObject::invokeMethod(
                guard.data(),
                [found, visitor]() {
                    for (const QNetworkCookie& c : found) visitor->visitCookie(c);
                    visitor->visitEnded();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}
