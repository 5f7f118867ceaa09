#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QString>

// Where the client finds its peers: host names, the cookie domain, the
// statistics identity, an extra CA to trust and an optional HTTP proxy. Read
// once at start from a JSON document; every value has a built-in default.
struct Deployment {
    QString accountHost = QStringLiteral("account.vevodu.com");
    QString accountApiHost = QStringLiteral("api.account.vevodu.com");
    QString iotApiHost = QStringLiteral("api.io.vevodu.com");
    QString cookieDomain = QStringLiteral(".io.vevodu.com");
    QString configHost = QStringLiteral("cdn.vevodu.com");
    QString statsHost = QStringLiteral("stats.vevodu.com");
    QString statsAppId = QStringLiteral("2882303761517411234");
    QString statsAppKey = QStringLiteral("4830261957314");
    QString statsSalt = QStringLiteral("pqlxnbv_cfgmarker_tuvrs$%^)(*k#!&");
    QString updateHost = QStringLiteral("update.vevodu.com");
    QString storeUrl = QStringLiteral("https://store.vevodu.com/");
    QString caFile;        // extra CA certificates (PEM), trusted beside the system store
    QString proxy;         // "http://host:port", empty for a direct connection
    QString p2pDirectory;  // "host:port" of the P2P directory service

    // The process-wide deployment (defaults until load() succeeded).
    static Deployment& instance();

    // The document's path: "--deployment PATH" on the command line, else the
    // environment variable ULOCAMERA_DEPLOYMENT, else "deployment.json" beside
    // the executable.
    static QString locate(const QStringList& arguments, const QString& appDir);

    // Reads a document into this object; members that are absent keep their
    // values. Returns false (and logs) when the file is missing or invalid.
    bool load(const QString& path);

    // Makes TLS trust the system store plus caFile and routes URL requests
    // through the proxy. Call once, on the GUI thread, before any request.
    bool apply() const;

    // The most caFile may hold: a bundle of every public CA is a few hundred
    // kilobytes.
    static constexpr qint64 kCaFileMaxBytes = 1024 * 1024;

    // The certificates of caFile (PEM). The file is read once for a given
    // path, through the bounded reader that takes regular files only: a pipe,
    // a device or an oversize file is refused at once with one line in the
    // message log, as is a file without a certificate. Empty then, or when
    // caFile is empty. Any thread.
    QList<QSslCertificate> caCertificates() const;

    QString configBaseUrl() const { return QStringLiteral("https://") + configHost; }

private:
    // What caCertificates() read, and from which path.
    mutable QString caReadFrom_;
    mutable bool caRead_ = false;
    mutable QList<QSslCertificate> caCertificates_;
};
