#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QWebEngineCookieStore;

// Receives one cookie visit: each cookie stored for the URL (with its domain
// and flags, so that the visitor can tell where it came from), then the end.
class BrowserCookieVisitor {
public:
    virtual ~BrowserCookieVisitor() = default;
    virtual void visitCookie(const QNetworkCookie& cookie) = 0;
    virtual void visitEnded() = 0;
};

// The browser's cookies, kept as the profile's cookie store reports them, so
// that the cookies stored for a URL can be visited (the store itself only
// announces changes). Lives on the GUI thread.
class BrowserCookieManager : public QObject {
    Q_OBJECT
public:
    explicit BrowserCookieManager(QWebEngineCookieStore* store, QObject* parent = nullptr);

    // Visits the cookies that a request to url would carry (domain, path and
    // Secure matched as the browser matches them). Callable from any thread:
    // the visit runs after the cookie changes already announced to the GUI
    // thread, and every call on the visitor is made on the thread of context,
    // only while context exists. False when context is null.
    bool visitUrlCookies(const QUrl& url, BrowserCookieVisitor* visitor, QObject* context);

    // The cookies for url, now (GUI thread).
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const;

    // Deletes every cookie of the profile (a sign-out). Callable from any
    // thread; visits asked for afterwards see none of them.
    void deleteAll();

    static bool matches(const QNetworkCookie& cookie, const QUrl& url);

private:
    void onCookieAdded(const QNetworkCookie& cookie);
    void onCookieRemoved(const QNetworkCookie& cookie);

    QPointer<QWebEngineCookieStore> store_;
    QList<QNetworkCookie> cookies_;
};
