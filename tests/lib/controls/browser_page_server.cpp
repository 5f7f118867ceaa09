/*
 * Serves test pages over TLS on loopback. The constructor runs start() once. start() creates two
 * CAs with a key each, issues one server key two certificates, writes the first CA to the temp
 * dir, and puts both TLS servers on one router so every host gets the same pages. It then maps
 * hostnames to the two servers' ports in the proxy. Any failure leaves ready_ false and a reason
 * in error_.
 */
#include "browser_page_server.h"

#include "sim/tls/certificate_factory.h"

#include <QFile>
#include <QSslKey>

using sim::CertificateFactory;

BrowserPageServer::BrowserPageServer() {
    // Callers check isReady() and error() before using the server; nothing is retried.
    ready_ = start();
}

sim::HttpResponse BrowserPageServer::html(const QByteArray& body, int status) {
    return sim::HttpResponse(status, body, "text/html; charset=utf-8");
}

void BrowserPageServer::page(const QString& path, sim::HttpHandler handler) {
    // The "*" host pattern lets every mapped hostname answer this path.
    router_.route(QStringLiteral("*"), path, std::move(handler));
}

bool BrowserPageServer::start() {
    // The same error_ is handed to each factory call, so a later failure overwrites an earlier
    // message. The check below looks only at whether the two certificates came out empty.
    const QByteArray caKey = CertificateFactory::generateKey(&error_);
    const QByteArray ca = CertificateFactory::makeCa(caKey, QStringLiteral("ULO test deployment CA"), 30, &error_);
    const QByteArray otherKey = CertificateFactory::generateKey(&error_);
    const QByteArray other = CertificateFactory::makeCa(otherKey, QStringLiteral("Some other CA"), 30, &error_);
    const QByteArray serverKey = CertificateFactory::generateKey(&error_);
    const QByteArray trustedCert = CertificateFactory::issueServer(
        ca, caKey, serverKey, {QLatin1String(kAccountHost), QStringLiteral("cdn.ulo.test")}, 30, {}, &error_);
    const QByteArray foreignCert = CertificateFactory::issueServer(
        other, otherKey, serverKey, {QStringLiteral("othersign.ulo.test")}, 30, {}, &error_);
    if (trustedCert.isEmpty() || foreignCert.isEmpty()) return false;
    QFile caOut(caFile());
    if (!caOut.open(QIODevice::WriteOnly) || caOut.write(ca) != ca.size()) {
        error_ = QStringLiteral("cannot write the CA file");
        return false;
    }
    caOut.close();

    // The interceptor counts each request by its host and returns an empty optional, so the
    // request still goes on to the routed page.
    router_.addInterceptor([this](const sim::HttpRequest& r, const sim::HttpResponder&) {
        requests_[r.host] += 1;
        return std::optional<sim::HttpResponse>();
    });
    const QSslKey key(serverKey, QSsl::Ec);
    trusted_ = std::make_unique<sim::HttpServer>(sim::HttpServer::Mode::Tls, &router_);
    trusted_->setTlsIdentity(QSslCertificate(trustedCert), key);
    foreign_ = std::make_unique<sim::HttpServer>(sim::HttpServer::Mode::Tls, &router_);
    foreign_->setTlsIdentity(QSslCertificate(foreignCert), key);
    // Port 0 lets the system pick free ports, and the proxy mappings below read them back.
    if (!trusted_->listen(QHostAddress::LocalHost, 0) || !foreign_->listen(QHostAddress::LocalHost, 0)) {
        error_ = QStringLiteral("cannot listen");
        return false;
    }
    proxy_.map(QLatin1String(kAccountHost), trusted_->serverPort());
    proxy_.map(QStringLiteral("cdn.ulo.test"), trusted_->serverPort());
    // misnamed.ulo.test reaches the trusted server, whose certificate does not list that name.
    proxy_.map(QStringLiteral("misnamed.ulo.test"), trusted_->serverPort());
    proxy_.map(QStringLiteral("othersign.ulo.test"), foreign_->serverPort());
    // Readiness finally depends on the proxy listening. down.ulo.test is never mapped here.
    return proxy_.isListening();
}
