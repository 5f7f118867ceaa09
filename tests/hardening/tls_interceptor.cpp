/*
 * Runs each accepted connection through two phases on one QSslSocket. First a plain CONNECT
 * request is read, its host recorded and answered with 200. Then server-side TLS starts, and once
 * encrypted, any complete request gets a fixed reply. The certificate and key are copied onto each
 * socket when it is accepted, so setServerIdentity must come first.
 */
#include "tls_interceptor.h"

#include <QSslConfiguration>
#include <QSslSocket>

TlsInterceptor::TlsInterceptor(QObject* parent) : QTcpServer(parent) {}

void TlsInterceptor::setServerIdentity(const QByteArray& certificatePem, const QByteArray& keyPem) {
    certificate_ = QSslCertificate(certificatePem, QSsl::Pem);
    key_ = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
}

void TlsInterceptor::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Counted only on encrypted, so a client that refuses the certificate leaves the count
    // unchanged.
    connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes_; });
    connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
        if (!socket->isEncrypted()) {
            // Still the plain proxy request: wait for its blank line.
            if (socket->property("tunnel").toBool()) return;
            if (!socket->canReadLine()) return;
            const QByteArray head = socket->peek(socket->bytesAvailable());
            const int end = head.indexOf("\r\n\r\n");
            if (end < 0) return;
            // Only the head up to its blank line is consumed; peek leaves a partial head buffered
            // for the next readyRead.
            socket->read(end + 4);
            const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
            if (words.size() < 2 || words.at(0) != "CONNECT") {
                socket->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            // For example, CONNECT cam.test:443 HTTP/1.1 records cam.test: cutting at the last
            // colon drops the port.
            hosts_ << QString::fromLatin1(words.at(1).left(words.at(1).lastIndexOf(':')));
            socket->setProperty("tunnel", true);
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            socket->startServerEncryption();
            return;
        }
        const QByteArray request = socket->readAll();
        // Content-Length 11 is the length of the body "intercepted".
        if (request.contains("\r\n\r\n"))
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                "Connection: close\r\n\r\nintercepted");
    });
    // A client that refuses the certificate ends the handshake: nothing to do.
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), socket, [] {});
}
