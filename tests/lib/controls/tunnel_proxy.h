#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// An HTTP proxy for the browser tests: "CONNECT host:443" of a mapped host
// is tunnelled to a local port (a TLS server of the test), anything else is
// answered with 403, or, while a plain-http answerer is set, by it: the
// proxy then plays someone on the network who answers every plain-http
// request as it likes. Counts the tunnels opened per host.
class TunnelProxy : public QTcpServer {
public:
    // The whole raw answer to a plain-http request ("GET http://host/path").
    using PlainAnswerer = std::function<QByteArray(const QByteArray& method, const QUrl& url)>;

    TunnelProxy();

    void map(const QString& host, quint16 port) { ports_.insert(host.toLower(), port); }
    int tunnels(const QString& host) const { return tunnels_.value(host.toLower()); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    // Null: plain-http requests are refused again.
    void setPlainAnswerer(PlainAnswerer answerer) { plain_ = std::move(answerer); }
    int plainRequests() const { return plainRequests_; }

private:
    void serve(QTcpSocket* client);

    QHash<QString, quint16> ports_;
    QHash<QString, int> tunnels_;
    PlainAnswerer plain_;
    int plainRequests_ = 0;
};
