#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sim {

// Keys and X.509 certificates made with libcrypto, exchanged as PEM text.
// Keys are ECDSA P-256; certificates are signed with SHA-256.
class CertificateFactory {
public:
    // A new private key (PKCS#8 PEM); empty on failure.
    static QByteArray generateKey(QString* error = nullptr);

    // A self-signed CA certificate for the key, valid from an hour ago for
    // `days` days.
    static QByteArray makeCa(const QByteArray& keyPem, const QString& commonName, int days, QString* error = nullptr);

    // A TLS server certificate for serverKeyPem, signed by the CA, with one
    // subjectAltName per entry of dnsNames (wildcards such as "*.host" are
    // written as given) and per entry of ipAddresses.
    static QByteArray issueServer(const QByteArray& caCertPem, const QByteArray& caKeyPem,
                                  const QByteArray& serverKeyPem, const QStringList& dnsNames, int days,
                                  const QStringList& ipAddresses = {}, QString* error = nullptr);

    // Whether the certificate's public key belongs to the private key.
    static bool keyMatches(const QByteArray& certPem, const QByteArray& keyPem);
    // Whether the certificate carries a valid signature of the CA.
    static bool isSignedBy(const QByteArray& certPem, const QByteArray& caCertPem);
    // The certificate's DNS subjectAltNames, in order.
    static QStringList dnsNames(const QByteArray& certPem);
    // End of validity; invalid when the text is not a certificate.
    static QDateTime expiry(const QByteArray& certPem);
};

}  // namespace sim
