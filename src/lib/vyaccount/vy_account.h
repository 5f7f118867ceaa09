#pragma once

#include "vyaccount/sign_in_page.h"

#include <QJsonObject>
#include <QMetaType>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QThread;
class ServiceLogin;
class UserCard;
class WebLogin;

// The user's cloud account: sign-in through the account service's page (or
// from the cached record), the service login that yields the IoT service
// token and secret, the user card, and sign-out.
//
// The account lives on a thread of its own, started by the constructor: the
// public operations may be called from any thread and run there; every signal
// reaches the window queued. The accessors are safe from any thread.
class VyAccount : public QObject {
    Q_OBJECT
public:
    // The IoT service the service login is for.
    static constexpr const char* kServiceId = "ombrixio";

    VyAccount();
    ~VyAccount() override;

    void loginByWeb(SignInPage* page);
    void loginByCache();
    void logout();

    QString userId() const;
    QString serviceToken() const;
    QString ssecurity() const;
    QString name() const;
    // Base64 text of the icon picture, empty when there is none.
    QString icon() const;

    // Takes a cached record ("name", "uid", "pass_token", "user_icon", all
    // texts); false, and nothing changed, when one is missing or not a text.
    bool loadCachedAccount(const QJsonObject& record);
    // The record to cache for the next start.
    QJsonObject accountRecord() const;

    // The bytes of the buffers that hold the pass token, the service token
    // and ssecurity, their whole capacity: a sign-out overwrites them.
    QByteArray secretBuffersForTest() const;

signals:
    void loggedIn(QString userId);
    void loggedOut();
    void userCardGot(QString nick_name, QString user_icon);
    void serviceLoggedIn();
    void networkError(QNetworkReply::NetworkError net_err);
    void cacheLoginFailed();
    // The service refused the service login that followed the page's sign-in.
    void webLoginFailed();

    void loginByWeb_s(SignInPage* page);
    void loginByCache_s();
    void logout_s();

public slots:
    // The page's cookies: the pass token, user id and device id.
    void onPasstokenGot(const QString& passToken, const QString& userId, const QString& deviceId);

private slots:
    void init();
    void uninit();
    void handleLoginByWeb(SignInPage* page);
    void handleLoginByCache();
    void handleLogout();
    void onServiceLogin(const QString& serviceToken, const QString& ssecurity);
    void onServiceLoginFail();
    void onUserCardGot(const QString& nick_name, const QString& user_icon);
    void onUserCardGotFail();
    // The page's logout has ended (or there was no page to log out of).
    void onLogout();

private:
    void logoutByCode(const QString& userId, const QString& passToken, const QString& deviceId);
    void onLogoutByCode(QNetworkReply* reply, int serial);
    // One of the two logout requests (the page's when web, else the
    // service's) of logout serial is done or given up. Once both are: the
    // browser's cookies go, then loggedOut, once per sign-out.
    void logoutStepDone(int serial, bool web);
    // A sign-in asked for during a logout waits no longer for the service's
    // logout request (the page's still ends first: its request carries the
    // cookies).
    void stopWaitingForLogoutByCode();
    // Overwrites the credentials this object holds and forgets them.
    void wipeCredentials();

    QThread* thread_ = nullptr;
    WebLogin* webLogin_ = nullptr;
    UserCard* userCard_ = nullptr;
    ServiceLogin* serviceLogin_ = nullptr;
    QNetworkAccessManager* manager_ = nullptr;

    mutable QMutex mutex_;  // guards the values below, read by the window
    QString passToken_;
    QString userId_;
    QString deviceId_;
    QString serviceToken_;
    QString ssecurity_;
    QString name_;
    QString icon_;

    bool loginByCacheActive_ = false;  // account thread only
    bool logoutWebPending_ = false;    // account thread only
    bool logoutCodePending_ = false;   // account thread only
    int logoutSerial_ = 0;             // account thread only
};
