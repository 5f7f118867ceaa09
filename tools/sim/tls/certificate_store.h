#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

namespace sim {

// The simulator's own CA and its TLS server certificate, kept in the state
// directory: "ca.pem" (the CA certificate the client trusts), "ca-key.pem",
// "server.pem" and "server-key.pem" (keys readable by the owner only).
// ensure() reuses what is there when it is still good and makes new files
// otherwise: a CA that is unreadable or expires within 30 days is replaced
// (and with it the server certificate); a server certificate is replaced
// when it is unreadable, does not match its key, is not signed by the CA,
// expires within 30 days or does not name exactly the wanted hosts.
class CertificateStore {
public:
    enum class Outcome { Reused, NewServerCertificate, NewCa };

    static constexpr int kCaDays = 3650;
    static constexpr int kServerDays = 397;
    static constexpr int kRenewWithinDays = 30;

    static constexpr const char* kCaFile = "ca.pem";
    static constexpr const char* kCaKeyFile = "ca-key.pem";
    static constexpr const char* kServerFile = "server.pem";
    static constexpr const char* kServerKeyFile = "server-key.pem";

    // hostNames: the DNS subjectAltNames of the server certificate, wildcard
    // patterns included. False (with a reason) when files cannot be made.
    bool ensure(const QString& directory, const QStringList& hostNames, QString* error);

    Outcome outcome() const { return outcome_; }
    QString caFile() const;
    QString caKeyFile() const;
    const QByteArray& caPem() const { return caPem_; }
    const QByteArray& caKeyPem() const { return caKeyPem_; }
    QSslCertificate caCertificate() const;
    const QSslCertificate& serverCertificate() const { return serverCertificate_; }
    const QSslKey& serverKey() const { return serverKey_; }

private:
    QString directory_;
    Outcome outcome_ = Outcome::Reused;
    QByteArray caPem_;
    QByteArray caKeyPem_;
    QSslCertificate serverCertificate_;
    QSslKey serverKey_;
};

}  // namespace sim
