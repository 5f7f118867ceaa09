#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

// Which certificate errors of a page may be overridden: only those of the
// account hosts whose chain verifies, for that exact host name, against the
// deployment's own CA certificates (and nothing else). Every other error
// stands and the page is refused.
class BrowserCertificatePolicy {
public:
    BrowserCertificatePolicy(const QList<QSslCertificate>& trustedCas, const QStringList& hosts);

    // The deployment's CA file and account hosts.
    static BrowserCertificatePolicy fromDeployment();

    // chain: leaf first, as the server sent it.
    bool accepts(const QString& host, const QList<QSslCertificate>& chain) const;

    // Whether the chain verifies for host against cas only.
    static bool verifyChain(const QList<QSslCertificate>& chain, const QString& host,
                            const QList<QSslCertificate>& cas);

private:
    QList<QSslCertificate> cas_;
    QStringList hosts_;
};
