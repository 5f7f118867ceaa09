#pragma once

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class MCefWebView;

// The signed-in cloud account. This build holds the account record and the
// signals the main window listens to; signing in through the page and the
// service login are not part of it, so a sign-in never completes here.
class VyAccount : public QObject {
    Q_OBJECT
public:
    explicit VyAccount(QObject* parent = nullptr);
    ~VyAccount() override;

    void loginByWeb(MCefWebView* webView);
    void loginByCache();
    void logout();

    // Accepts a cached record {"name","uid","pass_token","user_icon"} when
    // all four members are texts.
    bool loadCachedAccount(const QJsonObject& record);
    QJsonObject accountRecord() const;

    QString userId() const { return userId_; }
    QString serviceToken() const { return serviceToken_; }
    QString ssecurity() const { return ssecurity_; }
    QString name() const { return name_; }
    QString icon() const { return icon_; }

signals:
    void onAcccountLogin(QString userId);
    void onAccountLogout();
    void onAccountUserCardGot(QString nick_name, QString user_icon);
    void onVyotServiceLogin();
    void onNetworkError(QNetworkReply::NetworkError net_err);
    void onAutoLoginFail();
    void loginByWeb_s(MCefWebView* webView);
    void loginByCache_s();
    void logout_s();

private:
    QString passToken_;
    QString userId_;
    QString deviceId_;
    QString serviceToken_;
    QString ssecurity_;
    QString name_;
    QString icon_;
};
