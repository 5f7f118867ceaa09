#pragma once

#include <QHash>
#include <QString>
#include <QTcpServer>

// An HTTP proxy for the browser tests: "CONNECT host:443" of a mapped host
// is tunnelled to a local port (a TLS server of the test), anything else is
// answered with 403. Counts the tunnels opened per host.
class TunnelProxy : public QTcpServer {
public:
    TunnelProxy();

    void map(const QString& host, quint16 port) { ports_.insert(host.toLower(), port); }
    int tunnels(const QString& host) const { return tunnels_.value(host.toLower()); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    void serve(QTcpSocket* client);

    QHash<QString, quint16> ports_;
    QHash<QString, int> tunnels_;
};
