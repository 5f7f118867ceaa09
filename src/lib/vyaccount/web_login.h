#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>

class MCefWebView;

// The sign-in page in the embedded browser and the cookies it leaves: loads
// the account service's sign-in page into the view, notices the page the
// service redirects to after a sign-in, reads "passToken", "userId" and
// "deviceId" from the browser's cookies for that page and reports them;
// signs out through the page as well.
//
// This build has no browser: init() and login() only log, and the cookies
// never come. VyAccount is driven through onPasstokenGot instead (tests,
// cached sign-in).
class WebLogin : public QObject {
    Q_OBJECT
public:
    explicit WebLogin(QObject* parent = nullptr);
    ~WebLogin() override;

    // Takes the view (not owned) and registers the page script with it.
    void init(MCefWebView* webView);
    // Loads the sign-in page.
    void login();
    // Sends the page to the logout address for userId; logoutSuccess()
    // follows when the page is back on the sign-in page.
    void logoutByWeb(const QString& userId);

signals:
    void onPasstokenGot(QString passToken, QString userId, QString deviceId);
    void logoutSuccess();
    void onNetworkError(QNetworkReply::NetworkError net_err);

private:
    MCefWebView* webView_ = nullptr;
    bool loggingIn_ = false;
    bool loggingOut_ = false;
};
