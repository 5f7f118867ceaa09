#include "vyaccount/web_login.h"

#include "utils/structured_log.h"

// Without a browser in this build the page cannot be shown; every operation
// logs what it would have done and the sign-in goes on from the cache only.

WebLogin::WebLogin(QObject* parent) : QObject(parent) {}

WebLogin::~WebLogin() = default;

void WebLogin::init(MCefWebView* webView) {
    ULO_LOG_INFO("start WebLogin::init");
    if (webView_ && webView_ == webView) {
        qWarning("webview not changed:%p", static_cast<void*>(webView));
    } else {
        webView_ = webView;
    }
    ULO_LOG_INFO("start WebLogin::init end");
}

void WebLogin::login() {
    ULO_LOG_INFO("start WebLogin::login");
    loggingIn_ = true;
    qWarning("no browser in this build: the sign-in page cannot be shown");
    ULO_LOG_INFO("start WebLogin::login end");
}

void WebLogin::logoutByWeb(const QString& userId) {
    Q_UNUSED(userId);
    loggingOut_ = false;
    loggingIn_ = false;
}
