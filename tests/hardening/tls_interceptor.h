#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

// An HTTP proxy on 127.0.0.1 that answers every CONNECT itself, as a party in
// the middle would: it opens the tunnel, presents the server certificate it
// was given for whatever host was asked for, and answers any request that
// makes it through the handshake with 200 "intercepted".
class TlsInterceptor : public QTcpServer {
    Q_OBJECT
public:
    explicit TlsInterceptor(QObject* parent = nullptr);

    void setServerIdentity(const QByteArray& certificatePem, const QByteArray& keyPem);
    // Host names of the CONNECT requests so far.
    QStringList connectedHosts() const { return hosts_; }
    // Handshakes that ended with the client's side encrypted.
    int completedHandshakes() const { return handshakes_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate certificate_;
    QSslKey key_;
    QStringList hosts_;
    int handshakes_ = 0;
};
