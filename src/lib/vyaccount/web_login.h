#pragma once

#include "vyaccount/sign_in_page.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

// The sign-in on the account service's page and the cookies it leaves: loads
// the sign-in page into the page given (the embedded browser's in the
// program, see BrowserSignInPage), notices the page the service redirects to
// after a sign-in, reads "passToken", "userId" and "deviceId" from the
// page's cookies for that page and reports them; signs out through the page
// as well. Lives on the account's thread; the page
// belongs to the GUI thread and is reached only through its thread-safe
// operations and queued signals.
class WebLogin : public QObject, public SignInPage::CookieVisitor {
    Q_OBJECT
public:
    explicit WebLogin(QObject* parent = nullptr);
    ~WebLogin() override;

    // Takes the page (not owned) and registers the page script with it.
    void init(SignInPage* page);
    // Loads the sign-in page; while the page is still on its way to the
    // logout address, once it gets there (or after kLogoutPageWaitMs).
    void login();
    // Sends the page to the logout address for userId and forgets the
    // cookie values taken; logoutEnded() follows once that load has ended
    // (answered, failed, or not done within kLogoutEndWaitMs), and
    // logoutSuccess() when the page is back on the sign-in page. The
    // browser's cookies stay until then: the logout request carries them.
    // False, and nothing follows, without a page.
    bool logoutByWeb(const QString& userId);
    // Forgets the signed-in session: the cookie values taken and every
    // cookie of the browser, so that the next sign-in on the page cannot
    // pick up this one's, whether or not the logout went through.
    void clearSession();

    // "<application directory>/html/scripts/vyaccount.js".
    static QString defaultScriptPath();
    // Where the page script is read from (tests run beside another program).
    void setScriptPath(const QString& path) { scriptPath_ = path; }

    // The sign-in page and the page-driven logout address of the deployment.
    static QUrl signInPageUrl();
    static QUrl logoutUrl(const QString& userId);

    // Whether url is the page the service shows after a sign-in: https on
    // the default port, the account host itself and exactly the home path.
    // Anything else may have been answered by whoever sits on the network.
    static bool isSignedInPage(const QUrl& url);
    // Whether the sign-in may take cookie: one set over TLS (Secure) by the
    // account host for itself, not by a neighbour for the parent domain.
    static bool isAccountCookie(const QNetworkCookie& cookie);

    // How long a sign-in waits for the page's logout to end before it stops
    // that load and goes to the sign-in page all the same.
    static constexpr int kLogoutPageWaitMs = 2000;
    // How long a logout waits for the logout page before it stops that load
    // and ends all the same.
    static constexpr int kLogoutEndWaitMs = 8000;

signals:
    void passTokenGot(QString passToken, QString userId, QString deviceId);
    void logoutSuccess();
    // The page's logout load has ended, one way or another.
    void logoutEnded();
    void networkError(QNetworkReply::NetworkError net_err);

private:
    void registerPageScript();
    void onLoadFinished(int httpCode);
    void loadSignInPage();
    void endLogoutLoad();
    void forgetTaken();

    // SignInPage::CookieVisitor: calls arrive on this object's thread.
    void visitCookie(const QNetworkCookie& cookie) override;
    void visitEnded() override;

    QPointer<SignInPage> page_;
    QString scriptPath_;
    bool loggingIn_ = false;
    bool loggingOut_ = false;
    bool visiting_ = false;
    // The page was sent to the logout address and has not finished there.
    // A second load begun meanwhile races the page's own navigation: the
    // logout page may land over the sign-in page, and the browser reports
    // only one end for the two loads. So a sign-in waits for it.
    bool logoutLoading_ = false;
    bool signInWaiting_ = false;
    QTimer* logoutWait_ = nullptr;
    QTimer* logoutEndWait_ = nullptr;
    QString passToken_;
    QString userId_;
    QString deviceId_;
};
