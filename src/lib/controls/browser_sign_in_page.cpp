/*
 * Adapts the sign-in interface to a BrowserWebView. Each operation forwards to the view, which
 * posts it to its own thread when needed, and does nothing once the view is gone. Cookies go
 * through the engine's cookie manager, and a short-lived forwarding object relays its callbacks to
 * the caller's visitor. The view's inited and loadFinished signals become the sign-in's ready and
 * loaded.
 */
#include "controls/browser_sign_in_page.h"

#include "controls/browser_cookie_manager.h"
#include "controls/browser_engine.h"
#include "controls/browser_web_view.h"

namespace {

// Hands one visit of the browser's cookies on to the sign-in's visitor; a
// child of the visit's context, gone once the visit has ended.
class CookieVisitForward : public QObject, public BrowserCookieVisitor {
public:
    CookieVisitForward(SignInPage::CookieVisitor* visitor, QObject* context) : QObject(context), visitor_(visitor) {}

    void visitCookie(const QNetworkCookie& cookie) override { visitor_->visitCookie(cookie); }
    void visitEnded() override {
        // Deletion is deferred, so this object stays valid while the visitor is told below.
        deleteLater();
        visitor_->visitEnded();
    }

private:
    SignInPage::CookieVisitor* visitor_;
};

}  // namespace

BrowserSignInPage::BrowserSignInPage(BrowserWebView* view) : SignInPage(view), view_(view) {
    setObjectName(QStringLiteral("browser_sign_in_page"));
    connect(view, &BrowserWebView::inited, this, &SignInPage::ready);
    connect(view, &BrowserWebView::loadFinished, this, &SignInPage::loaded);
}

BrowserSignInPage* BrowserSignInPage::of(BrowserWebView* view) {
    if (!view) return nullptr;
    // Only direct children are searched. The constructor parents the page to the view, so the
    // second call finds the first page.
    if (auto* page = view->findChild<BrowserSignInPage*>(QString(), Qt::FindDirectChildrenOnly)) return page;
    return new BrowserSignInPage(view);
}

bool BrowserSignInPage::isReady() const {
    // True once creation has been requested, before the browser itself exists. False after the
    // view is destroyed.
    return view_ && view_->state() != BrowserWebView::NotCreated;
}

QUrl BrowserSignInPage::url() const {
    return view_ ? view_->currentUrl() : QUrl();
}

void BrowserSignInPage::load(const QUrl& url) {
    if (view_) view_->loadUrl(url);
}

void BrowserSignInPage::registerScript(const QString& script) {
    if (view_) view_->registerScript(script);
}

void BrowserSignInPage::runScript(const QString& code) {
    if (view_) view_->runScript(code);
}

void BrowserSignInPage::stop() {
    if (view_) view_->stop();
}

bool BrowserSignInPage::visitCookies(const QUrl& url, CookieVisitor* visitor, QObject* context) {
    BrowserCookieManager* cookies = BrowserEngine::cookieManager();
    if (!cookies || !visitor || !context) return false;
    // The forwarder is passed as both the visitor and the context. The sign-in's context owns it,
    // so it also goes if that context dies first.
    auto* forward = new CookieVisitForward(visitor, context);
    return cookies->visitUrlCookies(url, forward, forward);
}

void BrowserSignInPage::deleteAllCookies() {
    if (BrowserCookieManager* cookies = BrowserEngine::cookieManager()) cookies->deleteAll();
}
