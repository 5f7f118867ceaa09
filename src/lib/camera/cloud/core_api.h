#pragma once

#include "camera/cloud/request_envelope.h"

#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Transport of one IoT API command: signs and encrypts the parameters, posts
// them and decrypts the reply into a JSON object. Cookies and headers are
// fixed at construction, and the envelope keeps only the last nonce, so
// make one object per request, after the credentials are set.
//
// Result codes: 0 success, 1 network or HTTP error, 2 reply not a JSON
// object, 3 time-out (blocking call only).
class CoreApi : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;

    explicit CoreApi(QObject* parent = nullptr);

    // Asynchronous: answers with sendRequestFinished exactly once. A
    // time-out of -1 attaches no watchdog; any other value attaches the
    // 10 s watchdog.
    void sendRequest(const QString& cmd, const QJsonObject& params, int timeoutMs = kTimeoutMs);

    // Blocking twin of sendRequest: waits for the reply without running the
    // calling thread's event loop and aborts it after timeoutMs (never with
    // -1). Fills result on success.
    int getResult(const QString& cmd, const QJsonObject& params, QJsonObject& result, int timeoutMs = kTimeoutMs);

    // Decrypts a reply body with the envelope and parses it (0 or 2).
    int decodeReply(const QByteArray& body, QJsonObject* out) const;

signals:
    void sendRequestFinished(int ret_code, QJsonObject result);

private slots:
    void onSendRequestFinished();

private:
    QNetworkReply* post(const QString& cmd, const QJsonObject& params);

    QNetworkAccessManager* manager_;
    QNetworkRequest request_;
    RequestEnvelope envelope_;
    QString userId_;
    QString serviceToken_;
};
