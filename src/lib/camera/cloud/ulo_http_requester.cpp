/*
 * Sends one signed request and returns the decrypted JSON reply. A RequestEnvelope encrypts the
 * body under a fresh nonce, BlockingHttpCall posts it with the account cookies and the configured
 * time-out, and the same envelope decrypts the reply. Failures become the result codes 1, 2 and 3
 * and are logged with the API path.
 */
#include "camera/cloud/ulo_http_requester.h"

#include "camera/cloud/blocking_http_call.h"
#include "camera/cloud/cloud_credentials.h"
#include "camera/cloud/request_envelope.h"
#include "utils/http_utility.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

ULOHttpRequester::ULOHttpRequester(QObject* parent) : QObject(parent) {}

ULOHttpRequester::~ULOHttpRequester() = default;

int ULOHttpRequester::post(const QString& url, const QString& uri, const QByteArray& data, QJsonObject& out) {
    // A new envelope per call ties each reply to the nonce of its own request.
    RequestEnvelope envelope;
    const QByteArray body = envelope.encodeRequest(data, uri);

    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    HttpUtility::setUserAgent(request);

    const QList<QNetworkCookie> cookies =
        CloudCredentials::accountCookies(CloudCredentials::userId(), CloudCredentials::serviceToken());
    // The caller's event loop does not run meanwhile (see BlockingHttpCall).
    const BlockingHttpCall::Result reply = BlockingHttpCall::post(request, body, cookies, timeoutMs_);
    const QNetworkReply::NetworkError error = reply.error;
    const QString& errorText = reply.errorText;
    const QByteArray& replyBody = reply.body;

    int code = 0;
    if (error != QNetworkReply::NoError) {
        // OperationCanceledError maps to 3; every other network or HTTP error maps to 1.
        code = error == QNetworkReply::OperationCanceledError ? 3 : 1;
        qWarning("%s send request failed:%s", qUtf8Printable(uri), qUtf8Printable(errorText));
    } else {
        const QByteArray text = envelope.decodeResponse(replyBody);
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
        // Emptiness is checked first, so an empty decrypted body reports "response isNull" rather
        // than a parse error.
        if (text.isEmpty()) {
            qCritical("response isNull");
            code = 2;
        } else if (err.error != QJsonParseError::NoError) {
            qCritical("parse response json error, error = %d, errorString = %s", int(err.error),
                      qUtf8Printable(err.errorString()));
            code = 2;
        } else if (!doc.isObject()) {
            qCritical("responseJson is not a object");
            code = 2;
        } else {
            // out is written only on success; after any failure it keeps what the caller passed
            // in.
            out = doc.object();
        }
    }
    return code;
}
