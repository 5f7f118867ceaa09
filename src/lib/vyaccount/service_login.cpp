#include "vyaccount/service_login.h"

#include "utils/m_network_reply.h"
#include "utils/structured_log.h"
#include "vyaccount/account_endpoints.h"
#include "vyaccount/secret_text.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>

namespace {

// The service login body starts with this marker, and the JSON object follows right after it.
const QByteArray kJsonMarker = QByteArrayLiteral("&&&START&&&");

int httpStatus(QNetworkReply* reply) {
    // toInt gives 0 when the reply carries no HTTP status, for example after a connection failure.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

ServiceLogin::ServiceLogin(QObject* parent) : QObject(parent) {}

ServiceLogin::~ServiceLogin() = default;

void ServiceLogin::dropManager() {
    if (!manager_) return;
    // Replies of the previous attempt die with their manager and are never
    // reported.
    manager_->disconnect(this);
    // Drops the old manager's cached connections and authentication data, so the next attempt does
    // not reuse them.
    manager_->clearAccessCache();
    // deleteLater, so a manager whose signal is still being delivered is not destroyed under its
    // caller.
    manager_->deleteLater();
    // With manager_ null, isCurrent is false for every reply still in flight.
    manager_ = nullptr;
}

void ServiceLogin::clear() {
    dropManager();
    sid_.clear();
    userId_.clear();
    deviceId_.clear();
    // wipe zeroes a buffer only where this object is its sole holder; otherwise it just lets the
    // buffer go.
    SecretText::wipe(passToken_);
    SecretText::wipe(ssecurity_);
    nonce_ = 0;
    location_.clear();
}

void ServiceLogin::login(const QString& sid, const QString& userId, const QString& deviceId, const QString& passToken) {
    ULO_LOG_INFO("service_login login");
    // Starting over abandons any attempt under way, because its replies no longer match manager_.
    dropManager();
    manager_ = new QNetworkAccessManager(this);
    connect(manager_, &QNetworkAccessManager::sslErrors, this, &ServiceLogin::handleSslErrors);
    sid_ = sid;
    userId_ = userId;
    deviceId_ = deviceId;
    SecretText::wipe(passToken_);
    // The old token is wiped first. ownCopy gives the new one a buffer that no caller shares, so a
    // later wipe reaches its characters.
    passToken_ = SecretText::ownCopy(passToken);
    SecretText::wipe(ssecurity_);
    nonce_ = 0;
    location_.clear();
    getLocation();
}

bool ServiceLogin::isCurrent(QNetworkReply* reply) const {
    return manager_ && reply->manager() == manager_;
}

void ServiceLogin::getLocation() {
    ULO_LOG_INFO("service_login getLocation");
    const QUrl url = AccountEndpoints::serviceLoginUrl(sid_, userId_);
    QNetworkRequest request(url);
    AccountEndpoints::prepare(request, AccountEndpoints::passTokenCookies(passToken_, userId_, deviceId_));
    qInfo("to login service: %s", qUtf8Printable(AccountEndpoints::loggable(url)));
    QNetworkReply* reply = manager_->get(request);
    // MNetworkReply bounds the reply by the shared account time-out.
    new MNetworkReply(reply, AccountEndpoints::timeoutMs());
    connect(reply, &QNetworkReply::finished, this, [this, reply] { getLocationFinished(reply); });
}

void ServiceLogin::getLocationFinished(QNetworkReply* reply) {
    // deleteLater comes first, so every return below still frees the reply.
    reply->deleteLater();
    // A reply of a dropped manager is freed and ignored.
    if (!isCurrent(reply)) return;
    ULO_LOG_INFO("service_login getLocationFinished");
    if (reply->error() != QNetworkReply::NoError) {
        // The error text repeats the URL with its query: only the numbers.
        qWarning("onAuthInfoReply: reply error %d", int(reply->error()));
        ULO_LOG_WARN("onAuthInfoReply: reply error " << int(reply->error()) << ", statusCode = " << httpStatus(reply));
        // The attempt ends here. networkError carries only the Qt error code.
        emit networkError(reply->error());
        return;
    }
    if (!reply->hasRawHeader("extension-pragma")) {
        qWarning("not found extension-pragma: ");
        emit serviceLoginFailed();
        return;
    }
    const QByteArray pragma = reply->rawHeader("extension-pragma");
    QString ssecurity;
    long long nonce = 0;
    // Nothing reaches the members until both the header and the body have parsed.
    if (!extractSecurity(pragma, ssecurity, nonce)) {
        qWarning("invalid format: extension-pragma of %d bytes", int(pragma.size()));
        emit serviceLoginFailed();
        return;
    }
    const QByteArray body = reply->readAll();
    QString location;
    if (!extractLocation(body, location)) {
        qWarning("invalid format: service login body of %d bytes", int(body.size()));
        emit serviceLoginFailed();
        return;
    }
    // The old ssecurity is wiped, the new one is copied into its own buffer, and the local copy is
    // wiped, so only ssecurity_ keeps it.
    SecretText::wipe(ssecurity_);
    ssecurity_ = SecretText::ownCopy(ssecurity);
    SecretText::wipe(ssecurity);
    nonce_ = nonce;
    location_ = location;
    getServiceToken(location_, ssecurity_, nonce_);
}

bool ServiceLogin::extractSecurity(const QByteArray& ext_pragma, QString& ssecurity, long long& nonce) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(ext_pragma, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    ssecurity = o.value(QLatin1String("ssecurity")).toString();
    const QJsonValue n = o.value(QLatin1String("nonce"));
    // toVariant keeps integers beyond 2^53 exact where the parser kept them.
    nonce = n.isDouble() ? n.toVariant().toLongLong() : 0;
    // Only a missing or empty ssecurity fails; a zero nonce is accepted.
    return !ssecurity.isEmpty();
}

bool ServiceLogin::extractLocation(const QByteArray& rawJsonText, QString& location) {
    const int at = rawJsonText.indexOf(kJsonMarker);
    if (at < 0) return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(rawJsonText.mid(at + kJsonMarker.size()), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || doc.object().isEmpty()) return false;
    const QJsonObject o = doc.object();
    const QString desc = o.value(QLatin1String("desc")).toString();
    // A missing code reads as -1 and fails like any other non-zero code.
    const int code = o.value(QLatin1String("code")).toInt(-1);
    // location is written to the out parameter even when the checks below then fail.
    location = o.value(QLatin1String("location")).toString();
    if (code != 0) {
        qWarning("login fail: %s", qUtf8Printable(desc));
        return false;
    }
    // The signature goes to this address: only over TLS.
    const QUrl url(location, QUrl::StrictMode);
    // StrictMode rejects malformed text. A plain http address, or one without a host, fails as
    // well.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString ServiceLogin::clientSign(long long nonce, const QString& ssecurity) {
    // For example, nonce 12 and ssecurity abc sign the Latin-1 text nonce=12&abc; the signature is
    // the Base64 of its SHA-1 digest.
    const QString text = QStringLiteral("nonce=%1&%2").arg(nonce).arg(ssecurity);
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha1).toBase64());
}

QUrl ServiceLogin::tokenStepUrl(const QString& location, long long nonce, const QString& ssecurity) {
    // Base64 may contain '+', '/' and '='. These are percent-encoded so they survive as a query
    // value.
    const QByteArray sign = QUrl::toPercentEncoding(clientSign(nonce, ssecurity));
    // The location normally carries a query already; without one the
    // signature starts it.
    const char* joint = location.contains(QLatin1Char('?')) ? "&clientSign=" : "?clientSign=";
    return QUrl::fromEncoded(location.toUtf8() + joint + sign, QUrl::StrictMode);
}

void ServiceLogin::getServiceToken(const QString& location, const QString& ssecurity, long long nonce) {
    ULO_LOG_INFO("service_login getServiceToken");
    const QUrl url = tokenStepUrl(location, nonce, ssecurity);
    qInfo("getServiceToken: %s", qUtf8Printable(AccountEndpoints::loggable(url)));
    QNetworkRequest request(url);
    // No cookies are set on this request, only the User-Agent.
    AccountEndpoints::prepare(request);
    QNetworkReply* reply = manager_->get(request);
    // Bounded like the first step: a stuck token step would leave the
    // sign-in waiting for ever.
    new MNetworkReply(reply, AccountEndpoints::timeoutMs());
    connect(reply, &QNetworkReply::finished, this, [this, reply] { getServiceTokenFinished(reply); });
}

void ServiceLogin::getServiceTokenFinished(QNetworkReply* reply) {
    reply->deleteLater();
    if (!isCurrent(reply)) return;
    ULO_LOG_INFO("service_login getServiceTokenFinished");
    if (reply->error() != QNetworkReply::NoError) {
        qWarning("handleLoginReply: reply error %d", int(reply->error()));
        ULO_LOG_WARN("handleLoginReply: reply error " << int(reply->error()) << ", statusCode = " << httpStatus(reply));
        emit networkError(reply->error());
        return;
    }
    const QList<QNetworkCookie> cookies =
        reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    QString serviceToken;
    for (const QNetworkCookie& cookie : cookies) {
        // The name only: the values are credentials.
        qCritical("servicetoken: %s", cookie.name().constData());
        // If the name appears more than once, the last cookie wins.
        if (cookie.name() == "serviceToken") serviceToken = QString::fromLatin1(cookie.value());
    }
    if (serviceToken.isEmpty()) {
        qWarning("serviceToken is empty");
        emit serviceLoginFailed();
        return;
    }
    // ssecurity_ goes out with the token and stays held here until clear() or the next login().
    emit serviceLoggedIn(serviceToken, ssecurity_);
}

void ServiceLogin::handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors) {
    // Only the scheme, host and path are logged, as loggable strips the query.
    qWarning("handle ssl errors for: %s", qUtf8Printable(AccountEndpoints::loggable(reply->url())));
    for (const QSslError& e : errors) qWarning("ssl error: %s", qUtf8Printable(e.errorString()));
    // Not ignored: the reply fails and its finished handler reports it.
}
