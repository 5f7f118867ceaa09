/*
 * Stands in for a browser-backed sign-in page. Every request from the sign-in (load, script, run,
 * stop, cookie visit, cookie deletion) goes through post. post records the calling thread under
 * the mutex and queues the work onto the page's own thread, where it is appended to calls. The
 * test drives the other side directly on the page's thread with becomeReady and finishLoad, which
 * emit ready and loaded. url_ and callers_ are read across threads, so they sit behind mutex_.
 * calls and cookies are touched only by queued lambdas on the page's thread. A cookie visit
 * filters cookies with sentTo and then hands the matches to the visitor on its context object's
 * thread.
 */
#include "fake_sign_in_page.h"

#include <QMutexLocker>
#include <QPointer>

namespace {

// What a browser sends to url: the host's own cookies and its parent
// domains', Secure ones only over https, on a path below the cookie's.
bool sentTo(const QNetworkCookie& cookie, const QUrl& url) {
    QString domain = cookie.domain();
    // A leading dot marks a domain cookie; stripping it lets ".ulo.test" and "ulo.test" match the
    // same hosts below.
    if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
    const QString host = url.host();
    // Matches the domain itself or any subdomain: for domain "ulo.test", "account.ulo.test" passes
    // through the ".ulo.test" suffix, but "evilulo.test" does not, because the dot is required.
    const bool domainOk =
        host.compare(domain, Qt::CaseInsensitive) == 0 || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
    const bool secureOk = !cookie.isSecure() || url.scheme() == QLatin1String("https");
    // A prefix check on the path, so a cookie on path "/" is sent to every path; an empty cookie
    // path matches everything.
    const bool pathOk = cookie.path().isEmpty() || url.path().startsWith(cookie.path());
    return domainOk && secureOk && pathOk;
}

}  // namespace

QUrl FakeSignInPage::url() const {
    QMutexLocker lock(&mutex_);
    return url_;
}

QList<QThread*> FakeSignInPage::callers() const {
    QMutexLocker lock(&mutex_);
    return callers_;
}

void FakeSignInPage::post(std::function<void()> call) {
    {
        QMutexLocker lock(&mutex_);
        // Records the caller's thread, not the page's, so tests can check which thread issued each
        // request; this happens before queuing, so callers() is up to date when the call returns.
        callers_ << QThread::currentThread();
    }
    // Queued even when called on the page's own thread, so the lambda runs only when the page's
    // event loop next processes events; calls stays unchanged until then.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void FakeSignInPage::load(const QUrl& url) {
    post([this, url] { calls << QStringLiteral("load ") + url.toString(); });
}

void FakeSignInPage::registerScript(const QString& script) {
    post([this, script] { calls << QStringLiteral("script ") + script; });
}

void FakeSignInPage::runScript(const QString& code) {
    post([this, code] { calls << QStringLiteral("run ") + code; });
}

void FakeSignInPage::stop() {
    post([this] { calls << QStringLiteral("stop"); });
}

bool FakeSignInPage::visitCookies(const QUrl& url, CookieVisitor* visitor, QObject* context) {
    // Refusing right away tells the caller that no visitor callback will come; true means only
    // that the visit has been queued.
    if (!keepsCookies || !visitor || !context) return false;
    // The guard turns null if context is destroyed before the queued lambda runs; then the results
    // are dropped and visitor is never called.
    QPointer<QObject> guard(context);
    post([this, url, visitor, guard] {
        calls << QStringLiteral("visit ") + url.toString();
        QList<QNetworkCookie> found;
        // Filtering happens on the page thread when the queued call runs, so it sees cookies as
        // the test has set them by then, not as they were when visitCookies was called.
        for (const QNetworkCookie& c : cookies)
            if (sentTo(c, url)) found << c;
        if (guard.isNull()) return;
        // A second hop delivers the matches on context's thread; visitEnded follows the
        // visitCookie calls even when nothing matched.
        QMetaObject::invokeMethod(
            guard.data(),
            [found, visitor] {
                for (const QNetworkCookie& c : found) visitor->visitCookie(c);
                visitor->visitEnded();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void FakeSignInPage::deleteAllCookies() {
    post([this] {
        calls << QStringLiteral("delete cookies");
        // Clears at queued time, so a visit queued before this one still sees the old cookies.
        cookies.clear();
    });
}

void FakeSignInPage::becomeReady() {
    // ready_ is atomic because isReady may be read from the sign-in's thread while the test sets
    // it here.
    ready_ = true;
    emit ready();
}

void FakeSignInPage::finishLoad(const QUrl& url, int httpCode) {
    {
        QMutexLocker lock(&mutex_);
        // url_ is updated before loaded is emitted, so a receiver that reads url() in response
        // sees the new address.
        url_ = url;
    }
    emit loaded(httpCode);
}
