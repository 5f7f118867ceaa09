#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

#include <functional>

// A plain-HTTP server on 127.0.0.1 for tests of the client's HTTP code: it
// records each request's head and answers with `respond(head)`; a handler
// that returns an empty array leaves the request unanswered (a hanging server).
class LocalHttpServer : public QTcpServer {
public:
    using Handler = std::function<QByteArray(const QByteArray& head)>;

    explicit LocalHttpServer(Handler respond);
    quint16 port() const { return serverPort(); }
    QString url(const QString& path) const;
    const QList<QByteArray>& requests() const { return requests_; }

    static QByteArray okResponse(const QByteArray& body, const QByteArray& contentType = "application/json");

private:
    Handler respond_;
    QList<QByteArray> requests_;
};
