/*
 * Gives each accepted socket its own heap buffer, freed when the socket disconnects, and passes
 * each complete request head to the handler given at construction.
 */
#include "support/local_http_server.h"

#include <QTcpSocket>

LocalHttpServer::LocalHttpServer(Handler respond) : respond_(std::move(respond)) {
    // Port 0 picks a free port, read back by port() and url().
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* socket = nextPendingConnection()) {
            auto* buffer = new QByteArray();
            connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer]() {
                delete buffer;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer]() {
                buffer->append(socket->readAll());
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray head = buffer->left(end);
                // The head is removed with its four-byte blank-line terminator before the handler
                // runs.
                buffer->remove(0, end + 4);
                requests_.append(head);
                const QByteArray answer = respond_(head);
                // An empty answer writes nothing and leaves the connection open.
                if (!answer.isEmpty()) socket->write(answer);
            });
        }
    });
}

QString LocalHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

QByteArray LocalHttpServer::okResponse(const QByteArray& body, const QByteArray& contentType) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
