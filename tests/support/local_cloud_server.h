#pragma once

// A plain-HTTP stand-in for the IoT cloud on 127.0.0.1: decodes and verifies
// each signed request with the test's own codec and answers as told. It may
// run on a thread of its own (the client's blocking calls do not run the
// calling thread's event loop); the setters and requests() are safe from any
// thread.

#include "support/test_cloud_codec.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <mutex>

class QTcpSocket;

struct ReceivedRequest {
    QByteArray method;
    QByteArray path;                       // as sent, e.g. "/app/home/rpc/a%2Fb"
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    TestCodec::DecodedRequest decoded;
    QJsonObject params;  // the decrypted parameters
};

class LocalCloudServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Encrypted,     // the handler's object, encrypted under the request's key
        EncryptedRaw,  // rawReply encrypted under the request's key
        Plain,         // rawReply as it is
        HttpError,     // status 500
        Silent,        // never answers
    };

    explicit LocalCloudServer(const QByteArray& ssecurityRaw, QObject* parent = nullptr);
    ~LocalCloudServer() override;

    bool start();
    QString baseUrl() const;  // "http://127.0.0.1:<port>/app"

    void setMode(Mode mode);
    void setRawReply(const QByteArray& raw);
    // Answers a verified request; the default answers {"code":0,"result":{}}.
    void setHandler(std::function<QJsonObject(const ReceivedRequest&)> handler);

    QList<ReceivedRequest> requests() const;

    // A port on which nothing listens.
    static quint16 closedPort();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& head, const QByteArray& body);

    QTcpServer server_;
    QByteArray ssecurity_;
    mutable std::mutex mutex_;  // the four members below
    Mode mode_ = Mode::Encrypted;
    QByteArray rawReply_;
    std::function<QJsonObject(const ReceivedRequest&)> handler_;
    QList<ReceivedRequest> requests_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};
