#include "camera/cloud/ulo_http_requester.h"

#include "camera/cloud/cloud_credentials.h"
#include "camera/cloud/request_envelope.h"
#include "utils/http_utility.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

ULOHttpRequester::ULOHttpRequester(QObject* parent) : QObject(parent) {}

ULOHttpRequester::~ULOHttpRequester() = default;

int ULOHttpRequester::post(const QString& url, const QString& uri, const QByteArray& data, QJsonObject& out) {
    RequestEnvelope envelope;
    const QByteArray body = envelope.encodeRequest(data, uri);

    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    HttpUtility::setUserAgent(request);

    QNetworkAccessManager manager;
    auto* jar = new QNetworkCookieJar(&manager);
    for (const QNetworkCookie& cookie :
         CloudCredentials::accountCookies(CloudCredentials::userId(), CloudCredentials::serviceToken()))
        jar->insertCookie(cookie);
    manager.setCookieJar(jar);

    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning()) reply->abort();
    });
    timer.start(timeoutMs_);
    if (reply->isRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    int code = 0;
    if (reply->error() != QNetworkReply::NoError) {
        code = reply->error() == QNetworkReply::OperationCanceledError ? 3 : 1;
        qWarning("%s send request failed:%s", qUtf8Printable(uri), qUtf8Printable(reply->errorString()));
    } else {
        const QByteArray text = envelope.decodeResponse(reply->readAll());
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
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
            out = doc.object();
        }
    }
    // The manager dies with this call; the reply must not outlive it.
    reply->setParent(nullptr);
    delete reply;
    return code;
}
