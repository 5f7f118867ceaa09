#pragma once

#include "sim/http/host_set.h"
#include "sim/http/http_request_parser.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <functional>

namespace sim {

class HttpRouter;

// A listening socket of the HTTP layer. Each accepted connection becomes an
// HttpConnection (a child of the server) that parses requests and hands them
// to the router.
class HttpServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Mode {
        Plain,  // HTTP; requests are routed by their host
        Tls,    // HTTPS from the first byte
        // An HTTP proxy that forwards nothing: "CONNECT host:443" to a served
        // host is answered with 200, then the connection turns into HTTPS
        // served here; absolute http:// URIs of served hosts are answered
        // here; everything else gets 403.
        Proxy,
    };

    using Observer = std::function<void(const HttpRequest& request, int status)>;
    using EventLog = std::function<void(const QString& text)>;

    HttpServer(Mode mode, const HttpRouter* router, QObject* parent = nullptr);
    ~HttpServer() override;

    // Certificate and key for Tls and Proxy modes.
    void setTlsIdentity(const QSslCertificate& certificate, const QSslKey& key);
    // The hosts this server answers for; requests for others are refused (by
    // the proxy with 403, otherwise with 421). Empty: every host.
    void setHosts(const HostSet& hosts) { hosts_ = hosts; }
    void setLimits(const HttpRequestParser::Limits& limits) { limits_ = limits; }
    // Called once per answer written (CONNECT and errors included).
    void setObserver(Observer observer) { observer_ = std::move(observer); }
    // Connection-level events worth a log line (failed TLS handshakes).
    void setEventLog(EventLog log) { eventLog_ = std::move(log); }

    Mode mode() const { return mode_; }
    const HttpRouter* router() const { return router_; }
    const HostSet& hosts() const { return hosts_; }
    const HttpRequestParser::Limits& limits() const { return limits_; }
    const QSslCertificate& certificate() const { return certificate_; }
    const QSslKey& key() const { return key_; }
    int connectionCount() const;

    void notifyServed(const HttpRequest& request, int status) const;
    void notifyEvent(const QString& text) const;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    Mode mode_;
    const HttpRouter* router_;
    HostSet hosts_;
    HttpRequestParser::Limits limits_;
    QSslCertificate certificate_;
    QSslKey key_;
    Observer observer_;
    EventLog eventLog_;
};

}  // namespace sim
