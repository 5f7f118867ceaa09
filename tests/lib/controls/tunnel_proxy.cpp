/*
 * A loopback HTTP proxy: the constructor listens on a free port and hands each incoming socket to
 * serve, which collects the request head and then does one of three things. It answers a
 * non-CONNECT plain-http request through the plain answerer, refuses other requests with 403, or
 * connects to the mapped local port and relays bytes both ways. A "tunnel" property on the client
 * socket marks that relaying has begun. The maps ports_ and tunnels_ and the counter
 * plainRequests_ are shared with the header's accessors.
 */
#include "tunnel_proxy.h"

#include <QPointer>
#include <QTcpSocket>

TunnelProxy::TunnelProxy() {
    // Port 0 lets the system choose a free port, which address() reads back through serverPort().
    listen(QHostAddress::LocalHost, 0);
    // One newConnection signal may stand for several queued sockets, so the loop drains them all.
    connect(this, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* s = nextPendingConnection()) serve(s);
    });
}

void TunnelProxy::serve(QTcpSocket* client) {
    // The head must build up across many readyRead calls, so it lives on the heap and is freed
    // when the socket is destroyed; deleteLater on disconnect brings that about.
    auto* head = new QByteArray();
    connect(client, &QObject::destroyed, [head]() { delete head; });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, client, [this, client, head]() {
        // Both this handler and the relay handler connected later listen to readyRead; once
        // tunnelling, this one steps aside and leaves the bytes to the relay.
        if (client->property("tunnel").toBool()) return;
        head->append(client->readAll());
        const int end = head->indexOf("\r\n\r\n");
        if (end < 0) return;
        // "CONNECT a.test:443 HTTP/1.1" splits into method, authority and version; value() yields
        // empty for missing words, so a malformed line ends in 403.
        const QList<QByteArray> line = head->left(head->indexOf("\r\n")).split(' ');
        // Bytes that arrived after the blank line in the same read, forwarded upstream once it
        // connects.
        const QByteArray rest = head->mid(end + 4);
        const QString authority = QString::fromLatin1(line.value(1));
        // Lower-cased part before the first colon, e.g. "A.Test:443" gives "a.test", the key into
        // ports_ and tunnels_.
        const QString host = authority.section(QLatin1Char(':'), 0, 0).toLower();
        const QUrl target(authority);
        // The answerer returns the whole raw response; the connection then closes.
        if (line.value(0) != "CONNECT" && plain_ && target.scheme() == QLatin1String("http")) {
            ++plainRequests_;
            client->write(plain_(line.value(0), target));
            client->disconnectFromHost();
            return;
        }
        if (line.value(0) != "CONNECT" || !ports_.contains(host)) {
            client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        // Counted on request, before upstream connects, so a failed upstream connection is still
        // counted.
        tunnels_[host] += 1;
        client->setProperty("tunnel", true);
        // Parented to the client, so it is deleted along with it.
        auto* upstream = new QTcpSocket(client);
        QPointer<QTcpSocket> c(client);
        // The 200 goes out only once upstream is connected; head leftovers and bytes buffered
        // meanwhile are flushed first, keeping their order, before the relays are wired.
        connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest]() {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!rest.isEmpty()) upstream->write(rest);
            if (client->bytesAvailable()) upstream->write(client->readAll());
            connect(client, &QTcpSocket::readyRead, upstream,
                    [client, upstream]() { upstream->write(client->readAll()); });
            connect(upstream, &QTcpSocket::readyRead, client,
                    [client, upstream]() { client->write(upstream->readAll()); });
        });
        // Either side closing closes the other; c is null once the client is destroyed.
        connect(upstream, &QTcpSocket::disconnected, client, [c]() {
            if (c) c->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream]() { upstream->disconnectFromHost(); });
        // The host name is never resolved: every tunnel goes to loopback.
        upstream->connectToHost(QHostAddress::LocalHost, ports_.value(host));
    });
}
