#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// The two-step service login for one IoT service: with the pass token
// cookies, "/pass/serviceLogin?_json=true" answers the secret ("ssecurity")
// and a nonce in the "extension-pragma" header and the location of the token
// step in a "&&&START&&&" body; the location, signed with "clientSign",
// answers the service token in Set-Cookie.
//
// Failures of the service's answers end in serviceLoginFailed(), network and
// HTTP failures in networkError(). Nothing secret is logged: tokens, the
// secret, the signature and URL queries stay out of every log line.
class ServiceLogin : public QObject {
    Q_OBJECT
public:
    explicit ServiceLogin(QObject* parent = nullptr);
    ~ServiceLogin() override;

    void login(const QString& sid, const QString& userId, const QString& deviceId, const QString& passToken);
    // Forgets the pass token, the secret and everything gained on the way;
    // a login under way is dropped and reports nothing.
    void clear();

    // The header's JSON object: "ssecurity" (text) and "nonce" (number).
    // True when ssecurity is not empty.
    static bool extractSecurity(const QByteArray& ext_pragma, QString& ssecurity, long long& nonce);
    // The object after "&&&START&&&": true when "code" is 0 and "location"
    // is an https address.
    static bool extractLocation(const QByteArray& rawJsonText, QString& location);
    // Base64 of SHA-1 over "nonce=<nonce>&<ssecurity>".
    static QString clientSign(long long nonce, const QString& ssecurity);
    // The location with "clientSign" added as a percent-encoded query item.
    static QUrl tokenStepUrl(const QString& location, long long nonce, const QString& ssecurity);

signals:
    void serviceLoggedIn(QString serviceToken, QString ssecurity);
    void serviceLoginFailed();
    void networkError(QNetworkReply::NetworkError net_err);

public slots:
    void handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    void getLocation();
    void getLocationFinished(QNetworkReply* reply);
    void getServiceToken(const QString& location, const QString& ssecurity, long long nonce);
    void getServiceTokenFinished(QNetworkReply* reply);
    // False for a reply of an earlier login (its manager is gone).
    bool isCurrent(QNetworkReply* reply) const;
    void dropManager();

    QNetworkAccessManager* manager_ = nullptr;
    QString sid_;
    QString userId_;
    QString deviceId_;
    QString passToken_;
    QString ssecurity_;
    long long nonce_ = 0;
    QString location_;
};
