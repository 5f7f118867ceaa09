/*
 * Keeps a CA and a server certificate, with their keys, in a directory. They are reused across
 * runs while they pass the checks and replaced otherwise. ensure must run before the paths or
 * certificates are read: it validates the CA, then validates the server certificate against that
 * CA and the requested host names, regenerating and rewriting files as needed. It records in
 * outcome_ whether anything was renewed, and finally loads the server PEM pair as Qt TLS objects.
 */
#include "sim/tls/certificate_store.h"

#include "sim/tls/certificate_factory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryFile>

namespace sim {

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, which ensure treats as absent.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file through a temporary file, which is created readable by
// the owner only; certificates are then opened to everyone.
bool writeReplacing(const QString& path, const QByteArray& bytes, bool secret, QString* error) {
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush()) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    // QFile::rename does not overwrite, so the old file is removed first; between these two calls
    // the path briefly does not exist.
    QFile::remove(path);
    if (!tmp.rename(path)) {
        *error = QStringLiteral("cannot replace ") + path;
        return false;
    }
    // After the rename the temporary object names the final file, so auto-removal is switched off
    // to keep it.
    tmp.setAutoRemove(false);
    if (!secret)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

bool validLongEnough(const QByteArray& certPem) {
    const QDateTime expiry = CertificateFactory::expiry(certPem);
    // A certificate counts as good only if it stays valid more than kRenewWithinDays from now.
    // Unreadable text gives an invalid date and fails.
    return expiry.isValid() && expiry > QDateTime::currentDateTimeUtc().addDays(CertificateStore::kRenewWithinDays);
}

QSet<QString> lowerSet(const QStringList& names) {
    QSet<QString> set;
    // Lower-casing makes the host-name comparison case-insensitive, and the set ignores order and
    // duplicates.
    for (const QString& n : names) set.insert(n.toLower());
    return set;
}

}  // namespace

QString CertificateStore::caFile() const {
    return QDir(directory_).absoluteFilePath(QLatin1String(kCaFile));
}

QString CertificateStore::caKeyFile() const {
    return QDir(directory_).absoluteFilePath(QLatin1String(kCaKeyFile));
}

QSslCertificate CertificateStore::caCertificate() const {
    const QList<QSslCertificate> certs = QSslCertificate::fromData(caPem_, QSsl::Pem);
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

bool CertificateStore::ensure(const QString& directory, const QStringList& hostNames, QString* error) {
    QString ignored;
    // A null error pointer is allowed; messages then go to a local string.
    if (!error) error = &ignored;
    directory_ = QDir(directory).absolutePath();
    if (!QDir().mkpath(directory_)) {
        *error = QStringLiteral("cannot create ") + directory_;
        return false;
    }
    const QDir dir(directory_);
    outcome_ = Outcome::Reused;

    caPem_ = readAll(dir.filePath(QLatin1String(kCaFile)));
    caKeyPem_ = readAll(dir.filePath(QLatin1String(kCaKeyFile)));
    // The CA must match its key, carry a valid self-signature and not be near expiry; any failure
    // replaces both CA files.
    const bool caGood = !caPem_.isEmpty() && CertificateFactory::keyMatches(caPem_, caKeyPem_) &&
                        CertificateFactory::isSignedBy(caPem_, caPem_) && validLongEnough(caPem_);
    if (!caGood) {
        caKeyPem_ = CertificateFactory::generateKey(error);
        if (caKeyPem_.isEmpty()) return false;
        // A distinct name per CA keeps two simulators' CAs apart in a trust store.
        const QString name = QStringLiteral("ULOCamera simulator CA %1")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        caPem_ = CertificateFactory::makeCa(caKeyPem_, name, kCaDays, error);
        if (caPem_.isEmpty()) return false;
        // The key is written before the certificate. If the run stops between the two writes, the
        // old certificate no longer matches the new key, and the next run regenerates both.
        if (!writeReplacing(dir.filePath(QLatin1String(kCaKeyFile)), caKeyPem_, true, error) ||
            !writeReplacing(dir.filePath(QLatin1String(kCaFile)), caPem_, false, error))
            return false;
        outcome_ = Outcome::NewCa;
    }

    QByteArray serverPem = readAll(dir.filePath(QLatin1String(kServerFile)));
    QByteArray serverKeyPem = readAll(dir.filePath(QLatin1String(kServerKeyFile)));
    // A new CA always forces a new server certificate, because caGood is then false.
    const bool serverGood = caGood && !serverPem.isEmpty() && CertificateFactory::keyMatches(serverPem, serverKeyPem) &&
                            CertificateFactory::isSignedBy(serverPem, caPem_) && validLongEnough(serverPem) &&
                            lowerSet(CertificateFactory::dnsNames(serverPem)) == lowerSet(hostNames);
    if (!serverGood) {
        serverKeyPem = CertificateFactory::generateKey(error);
        if (serverKeyPem.isEmpty()) return false;
        serverPem = CertificateFactory::issueServer(caPem_, caKeyPem_, serverKeyPem, hostNames, kServerDays, {}, error);
        if (serverPem.isEmpty()) return false;
        if (!writeReplacing(dir.filePath(QLatin1String(kServerKeyFile)), serverKeyPem, true, error) ||
            !writeReplacing(dir.filePath(QLatin1String(kServerFile)), serverPem, false, error))
            return false;
        // NewCa is kept when both were renewed, so it takes precedence over NewServerCertificate.
        if (outcome_ == Outcome::Reused) outcome_ = Outcome::NewServerCertificate;
    }

    const QList<QSslCertificate> certs = QSslCertificate::fromData(serverPem, QSsl::Pem);
    serverCertificate_ = certs.isEmpty() ? QSslCertificate() : certs.first();
    // The key is loaded as an EC key, matching what generateKey produces.
    serverKey_ = QSslKey(serverKeyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (serverCertificate_.isNull() || serverKey_.isNull()) {
        *error = QStringLiteral("the server certificate or key cannot be loaded for TLS");
        return false;
    }
    return true;
}

}  // namespace sim
