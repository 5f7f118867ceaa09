#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>

class QNetworkAccessManager;

// The account's nickname and icon from "/pass/usersCard" on the account API
// host, then the icon picture itself. The icon is handed on as base64 text
// of the picture file (PNG, JPEG, ...), empty when the card names none; it
// is only handed on when it decodes as a picture of sensible size.
class UserCard : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxIconBytes = 512 * 1024;
    static constexpr int kMaxIconSide = 1024;

    explicit UserCard(QObject* parent = nullptr);
    ~UserCard() override;

    void get(const QString& userId);

    // The first entry of "data"."list": its "tolkaNick" and "tolkaIcon".
    static bool parseCard(const QByteArray& body, QString* nickName, QString* iconUrl);
    // The icon as handed on, or empty when bytes are not a usable picture.
    static QString checkedIcon(const QByteArray& bytes);

signals:
    void userCardGot(QString nick_name, QString user_icon);
    void userCardFailed();

private:
    void handleUserCardReply(QNetworkReply* reply);
    void handleUserIconReply(QNetworkReply* reply, const QString& nickName);
    QNetworkAccessManager* manager();

    QNetworkAccessManager* manager_ = nullptr;
};
