/*
 * Fetches the account's user card and then its icon, both through one network manager created on
 * first use. get() sends the card request; handleUserCardReply() parses it with parseCard() and,
 * when the card names an https icon, chains a second request whose body handleUserIconReply()
 * checks with checkedIcon(). Every path ends in one userCardGot or one userCardFailed. A missing
 * or non-https icon still gives userCardGot, with an empty icon. The nickname reaches the second
 * reply through the lambda's captured copy.
 */
#include "vyaccount/user_card.h"

#include "utils/m_network_reply.h"
#include "vyaccount/account_endpoints.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

UserCard::UserCard(QObject* parent) : QObject(parent) {}

UserCard::~UserCard() = default;

QNetworkAccessManager* UserCard::manager() {
    // Created on first use and parented to this card, so it is deleted with it; every request of
    // this card goes through this one manager.
    if (!manager_) {
        manager_ = new QNetworkAccessManager(this);
        // SSL errors are only logged; no handler here ignores them, so the reply ends with an
        // error and its finished handler takes the failure path.
        connect(manager_, &QNetworkAccessManager::sslErrors, this,
                [](QNetworkReply* reply, const QList<QSslError>& errors) {
                    qWarning("handle ssl errors for: %s", qUtf8Printable(AccountEndpoints::loggable(reply->url())));
                    for (const QSslError& e : errors) qWarning("ssl error: %s", qUtf8Printable(e.errorString()));
                });
    }
    return manager_;
}

void UserCard::get(const QString& userId) {
    // Over https: on a plain connection anyone on the path could change the
    // name and the picture the window shows.
    QNetworkRequest request(AccountEndpoints::usersCardUrl(userId));
    AccountEndpoints::prepare(request);
    QNetworkReply* reply = manager()->get(request);
    // The wrapper is given the reply and the account timeout; the reply itself is deleted in
    // handleUserCardReply.
    new MNetworkReply(reply, AccountEndpoints::timeoutMs());
    // With this as the context object, the connection is dropped if the card is deleted before the
    // reply finishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserCardReply(reply); });
}

bool UserCard::parseCard(const QByteArray& body, QString* nickName, QString* iconUrl) {
    // Each missing or mistyped level gives an empty object or array. A body that is not JSON, or
    // that has no "data" or no "list", therefore ends at the isEmpty check below.
    const QJsonObject data = QJsonDocument::fromJson(body).object().value(QLatin1String("data")).toObject();
    const QJsonArray list = data.value(QLatin1String("list")).toArray();
    if (list.isEmpty() || !list.first().isObject()) return false;
    // Only the first entry is read; a missing nick or icon field becomes an empty string, not a
    // failure.
    const QJsonObject entry = list.first().toObject();
    *nickName = entry.value(QLatin1String("tolkaNick")).toString();
    *iconUrl = entry.value(QLatin1String("tolkaIcon")).toString();
    return true;
}

QString UserCard::checkedIcon(const QByteArray& bytes) {
    // Size is checked before any decoding: with kMaxIconBytes at 524288, a 600 KB body is refused
    // unparsed.
    if (bytes.isEmpty() || bytes.size() > kMaxIconBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The dimensions are checked before read() decodes the whole picture. An unrecognised format
    // gives an invalid size and is refused, as is a side above 1024.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxIconSide || size.height() > kMaxIconSide) return {};
    // A header that passes but data that does not decode still gives an empty result.
    if (reader.read().isNull()) return {};
    // The file's own bytes are handed on, not a re-encoding of the decoded image.
    return QString::fromLatin1(bytes.toBase64());
}

void UserCard::handleUserCardReply(QNetworkReply* reply) {
    // deleteLater, not delete, because the reply is still emitting finished when this runs.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning("handleUserCardReply: reply error %d", int(reply->error()));
        emit userCardFailed();
        return;
    }
    QString nickName;
    QString iconUrl;
    if (!parseCard(reply->readAll(), &nickName, &iconUrl)) {
        qWarning("handleUserCardReply: no user card in the reply");
        emit userCardFailed();
        return;
    }
    if (iconUrl.isEmpty()) {
        qInfo("user icon is empty");
        emit userCardGot(nickName, QString());
        return;
    }
    // StrictMode makes a malformed address invalid rather than fixing it up, so the check below
    // refuses it.
    const QUrl url(iconUrl, QUrl::StrictMode);
    qCritical("faceurl=%s", qUtf8Printable(AccountEndpoints::loggable(url)));
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        // A picture fetched in the clear could be swapped on the way.
        qWarning("user icon is not an https address, shown without it");
        emit userCardGot(nickName, QString());
        return;
    }
    QNetworkRequest request(url);
    AccountEndpoints::prepare(request);
    QNetworkReply* iconReply = manager()->get(request);
    new MNetworkReply(iconReply, AccountEndpoints::timeoutMs());
    // nickName is captured by value, so the card's name survives until the icon answer arrives.
    connect(iconReply, &QNetworkReply::finished, this,
            [this, iconReply, nickName] { handleUserIconReply(iconReply, nickName); });
}

void UserCard::handleUserIconReply(QNetworkReply* reply, const QString& nickName) {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning("handleUserIconReply: reply error %d", int(reply->error()));
        emit userCardFailed();
        return;
    }
    // Reading one byte past the limit is enough for checkedIcon to see an oversize body, without
    // pulling the rest into memory.
    const QString icon = checkedIcon(reply->read(kMaxIconBytes + 1));
    // An unusable picture still gives userCardGot with the name and an empty icon; only a failed
    // icon request ends in userCardFailed.
    if (icon.isEmpty()) qWarning("user icon is not a usable picture, shown without it");
    emit userCardGot(nickName, icon);
}
