#pragma once

#include "sim/http/http_router.h"
#include "sim/http/http_server.h"
#include "tunnel_proxy.h"

#include <QHash>
#include <QTemporaryDir>

#include <memory>

// The web the browser tests see, on loopback behind a TunnelProxy:
// - "account.ulo.test" and "cdn.ulo.test": a certificate naming both, signed
//   by the test's deployment CA (written to caFile());
// - "misnamed.ulo.test": served with that same certificate, which does not
//   name it;
// - "othersign.ulo.test": a certificate signed by another CA;
// - "down.ulo.test": refused by the proxy.
// Pages are registered per path with page(); requests are counted per host.
class BrowserPageServer {
public:
    static constexpr const char* kAccountHost = "account.ulo.test";

    BrowserPageServer();
    bool isReady() const { return ready_; }
    QString error() const { return error_; }

    QString caFile() const { return dir_.filePath(QStringLiteral("deployment-ca.pem")); }
    QString proxyAddress() const { return proxy_.address(); }
    TunnelProxy& proxy() { return proxy_; }
    int requests(const QString& host) const { return requests_.value(host); }

    // Every host answers path with handler.
    void page(const QString& path, sim::HttpHandler handler);
    static sim::HttpResponse html(const QByteArray& body, int status = 200);

private:
    bool start();

    QTemporaryDir dir_;
    TunnelProxy proxy_;
    sim::HttpRouter router_;
    std::unique_ptr<sim::HttpServer> trusted_;
    std::unique_ptr<sim::HttpServer> foreign_;
    QHash<QString, int> requests_;
    bool ready_ = false;
    QString error_;
};
