/*
 * Sends one IoT API command, either asynchronously through the object's own manager or blocking
 * through BlockingHttpCall. Both paths log the masked parameters, encode the JSON with the
 * envelope keyed by the command and post it to the base address plus the command. Replies come
 * back through decodeReply, which needs the same envelope that encoded the request. The account
 * cookies are a snapshot taken at construction, so a later sign-in does not reach an existing
 * object.
 */
#include "camera/cloud/core_api.h"

#include "camera/cloud/blocking_http_call.h"
#include "camera/cloud/cloud_credentials.h"
#include "camera/cloud/cloud_endpoint.h"
#include "camera/cloud/log_mask.h"
#include "utils/http_utility.h"
#include "utils/m_network_reply.h"
#include "utils/structured_log.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

// The credentials are copied here once; the cookie jar below and getResult's cookies both use
// these copies.
CoreApi::CoreApi(QObject* parent)
    : QObject(parent),
      manager_(new QNetworkAccessManager(this)),
      userId_(CloudCredentials::userId()),
      serviceToken_(CloudCredentials::serviceToken()) {
    auto* jar = new QNetworkCookieJar(manager_);
    for (const QNetworkCookie& cookie : CloudCredentials::accountCookies(userId_, serviceToken_))
        jar->insertCookie(cookie);
    manager_->setCookieJar(jar);
    request_.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    HttpUtility::setUserAgent(request_);
}

QNetworkReply* CoreApi::post(const QString& cmd, const QJsonObject& params) {
    const QByteArray json = QJsonDocument(params).toJson(QJsonDocument::Compact);
    ULO_LOG_INFO("cmd:" << LogMask::maskedJson(params) << " for" << cmd);
    const QByteArray body = envelope_.encodeRequest(json, cmd);

    QNetworkRequest request(request_);
    // The command is appended as is, so it must begin with the path's "/": base B with "/home/x"
    // posts to B + "/home/x".
    request.setUrl(QUrl(CloudEndpoint::apiBaseUrl() + cmd));
    QNetworkReply* reply = manager_->post(request, body);
    // The command becomes the reply's name, which onSendRequestFinished logs on failure.
    reply->setObjectName(cmd);
    return reply;
}

void CoreApi::sendRequest(const QString& cmd, const QJsonObject& params, int timeoutMs) {
    QNetworkReply* reply = post(cmd, params);
    if (timeoutMs != -1) new MNetworkReply(reply, MNetworkReply::kDefaultTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, &CoreApi::onSendRequestFinished);
}

int CoreApi::decodeReply(const QByteArray& body, QJsonObject* out) const {
    const QByteArray text = envelope_.decodeResponse(body);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    // Returns 2 for text that does not parse or parses to an array ("[1]"); out is written only
    // when the result is 0.
    if (doc.isNull() || err.error != QJsonParseError::NoError) {
        // The text may be a partly readable reply that holds secrets: log its size only.
        qWarning("invalid format: %d bytes", int(text.size()));
        return 2;
    }
    if (!doc.isObject()) return 2;
    if (out) *out = doc.object();
    return 0;
}

void CoreApi::onSendRequestFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // A finished signal from anything but a reply is ignored, and nothing is emitted for it.
    if (!reply) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    int code = 0;
    QJsonObject result;
    if (reply->error() != QNetworkReply::NoError) {
        ULO_LOG_ERROR(reply->objectName() << "send request failed:" << reply->errorString() << ", code = "
                                          << int(reply->error()) << ", winver = " << QSysInfo::productVersion()
                                          << ", kver=" << QSysInfo::kernelVersion() << ", statusCode = " << status);
        code = 1;
    } else {
        code = decodeReply(reply->readAll(), &result);
        // A body that does not decode yields code 2 with an empty result, never a partial object.
        if (code != 0) result = QJsonObject();
    }
    // deleteLater keeps the reply alive while the signal's receivers run.
    reply->deleteLater();
    emit sendRequestFinished(code, result);
}

int CoreApi::getResult(const QString& cmd, const QJsonObject& params, QJsonObject& result, int timeoutMs) {
    // Sent from a private thread with its own manager and cookie jar: the
    // caller waits without dispatching its queued events (see
    // BlockingHttpCall). The request is encoded here, on the calling thread.
    const QByteArray json = QJsonDocument(params).toJson(QJsonDocument::Compact);
    ULO_LOG_INFO("cmd:" << LogMask::maskedJson(params) << " for" << cmd);
    const QByteArray body = envelope_.encodeRequest(json, cmd);
    QNetworkRequest request(request_);
    request.setUrl(QUrl(CloudEndpoint::apiBaseUrl() + cmd));
    // The private thread has its own manager, so manager_ and its jar are not used here; the
    // cookies are rebuilt from the same snapshot.
    const QList<QNetworkCookie> cookies = CloudCredentials::accountCookies(userId_, serviceToken_);

    const BlockingHttpCall::Result reply = BlockingHttpCall::post(request, body, cookies, timeoutMs);
    const QNetworkReply::NetworkError error = reply.error;
    const QString& errorText = reply.errorText;
    const QByteArray& replyBody = reply.body;

    if (error != QNetworkReply::NoError) {
        qWarning("%s send request failed:%s", qUtf8Printable(cmd), qUtf8Printable(errorText));
        // An abort by the time-out shows as OperationCanceledError, giving 3; any other network or
        // HTTP error gives 1.
        return error == QNetworkReply::OperationCanceledError ? 3 : 1;
    }
    return decodeReply(replyBody, &result);
}
