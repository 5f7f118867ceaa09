#pragma once

#include "vyaccount/sign_in_page.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// A sign-in page without a browser, for driving the page sign-in: the test
// (on the page's thread, as the GUI thread would be) says when the page is
// ready and where each load ends; the page records what the sign-in asked of
// it. Each call from another thread reaches the page queued, as with the
// browser; the page notes which thread made it.
class FakeSignInPage : public SignInPage {
    Q_OBJECT
public:
    explicit FakeSignInPage(QObject* parent = nullptr) : SignInPage(parent) {}

    bool isReady() const override { return ready_; }
    QUrl url() const override;
    void load(const QUrl& url) override;
    void registerScript(const QString& script) override;
    void runScript(const QString& code) override;
    void stop() override;
    bool visitCookies(const QUrl& url, CookieVisitor* visitor, QObject* context) override;
    void deleteAllCookies() override;

    // Driven by the test, on the page's thread.
    void becomeReady();
    // A load has ended on url with that status.
    void finishLoad(const QUrl& url, int httpCode);

    // What the sign-in asked, in order, on the page's thread: "load <url>",
    // "script <text>", "run <code>", "stop", "visit <url>", "delete cookies".
    QStringList calls;
    // The cookies the page keeps; a visit sees those a request would carry.
    QList<QNetworkCookie> cookies;
    // Whether the page has a cookie store (visits are refused without one).
    bool keepsCookies = true;
    // The threads the calls were made on.
    QList<QThread*> callers() const;

private:
    void post(std::function<void()> call);

    std::atomic<bool> ready_{false};
    mutable QMutex mutex_;
    QUrl url_;
    QList<QThread*> callers_;
};
