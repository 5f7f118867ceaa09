/*
 * Accepts TCP connections and wraps each one in a QSslSocket, owned by a new HttpConnection child.
 * The mode decides whether TLS is configured and whether the handshake starts at once. Hosts,
 * limits and the TLS identity are stored here for the connections to read, and the observer and
 * event-log callbacks run only when they have been set.
 */
#include "sim/http/http_server.h"

#include "sim/http/http_connection.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

namespace sim {

HttpServer::HttpServer(Mode mode, const HttpRouter* router, QObject* parent)
    : QTcpServer(parent), mode_(mode), router_(router) {
    // The listening socket never goes through a proxy configured for the application.
    setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

HttpServer::~HttpServer() {
    // Listening stops first, so no new child appears while the existing connections are deleted.
    close();
    // Connections are children; delete them while the server is still whole.
    qDeleteAll(findChildren<HttpConnection*>(QString(), Qt::FindDirectChildrenOnly));
}

void HttpServer::setTlsIdentity(const QSslCertificate& certificate, const QSslKey& key) {
    certificate_ = certificate;
    key_ = key;
}

int HttpServer::connectionCount() const {
    // A connection counts until its HttpConnection child is deleted.
    return findChildren<HttpConnection*>(QString(), Qt::FindDirectChildrenOnly).size();
}

void HttpServer::notifyServed(const HttpRequest& request, int status) const {
    if (observer_) observer_(request, status);
}

void HttpServer::notifyEvent(const QString& text) const {
    if (eventLog_) eventLog_(text);
}

void HttpServer::incomingConnection(qintptr socketDescriptor) {
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        notifyEvent(QStringLiteral("cannot take an accepted connection: ") + socket->errorString());
        // No HttpConnection owns the socket yet, so it is freed here.
        delete socket;
        return;
    }
    // Proxy mode also gets the TLS configuration now, because a CONNECT later turns the same
    // socket into HTTPS. Only Tls mode starts the handshake at once.
    if (mode_ != Mode::Plain) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate_);
        tls.setPrivateKey(key_);
        // Clients are never asked for a certificate.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(tls);
    }
    new HttpConnection(socket, this);
    if (mode_ == Mode::Tls) socket->startServerEncryption();
}

}  // namespace sim
