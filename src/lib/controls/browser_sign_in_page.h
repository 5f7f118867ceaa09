#pragma once

#include "vyaccount/sign_in_page.h"

#include <QPointer>

class BrowserWebView;

// The sign-in page in the embedded browser: the view shows it and the
// browser's profile keeps its cookies. A child of the view, on the GUI
// thread; its operations are the view's and the cookie manager's, which post
// themselves to the GUI thread when called from another one.
class BrowserSignInPage : public SignInPage {
    Q_OBJECT
public:
    // The page of view, made on the first call and the same one after
    // (GUI thread); null for a null view.
    static BrowserSignInPage* of(BrowserWebView* view);

    bool isReady() const override;
    QUrl url() const override;
    void load(const QUrl& url) override;
    void registerScript(const QString& script) override;
    void runScript(const QString& code) override;
    void stop() override;
    bool visitCookies(const QUrl& url, CookieVisitor* visitor, QObject* context) override;
    void deleteAllCookies() override;

private:
    explicit BrowserSignInPage(BrowserWebView* view);

    QPointer<BrowserWebView> view_;
};
