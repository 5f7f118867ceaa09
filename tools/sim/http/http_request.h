#pragma once

#include "sim/http/http_codec.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>

namespace sim {

struct HttpHeader {
    QByteArray name;   // as received
    QByteArray value;  // surrounding white space removed
};

// One parsed request. The target is kept raw; host, path and query items are
// derived from it (and from the Host header for an origin-form target).
struct HttpRequest {
    enum class TargetForm { Origin, Absolute, Authority, Asterisk };

    QByteArray method;   // "GET"
    QByteArray target;   // as on the request line
    QByteArray version;  // "HTTP/1.1" or "HTTP/1.0"
    TargetForm form = TargetForm::Origin;
    QByteArray scheme;   // "http" or "https" for an absolute target, else empty
    QString host;        // lower case, without the port
    int port = -1;       // explicit port of the target or Host header, -1 when none
    QByteArray rawPath;  // path as received (escapes kept), empty for CONNECT
    QString path;        // percent-decoded path
    QByteArray rawQuery;
    QueryItems queryItems;
    QList<HttpHeader> headers;
    QByteArray body;

    // Filled by the connection, not by the parser.
    bool secure = false;  // arrived over TLS
    QHostAddress peer;

    // First header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
    QList<QByteArray> headerValues(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;

    // First query item of that name, empty when absent.
    QString queryItem(const QString& name) const;
    bool hasQueryItem(const QString& name) const;

    // Cookies of the Cookie headers.
    QMap<QString, QString> cookies() const;

    // The body as an url-encoded form; empty when it does not parse.
    QueryItems formItems() const;

    // Whether the connection stays open after the answer.
    bool keepAlive() const;

    bool isHead() const { return method == "HEAD"; }
    // "host" or "host:port" as the log shows it.
    QString authority() const;
};

}  // namespace sim
