/*
 * Lookups on a parsed request. Header names compare case-insensitively and the first match wins,
 * while query names compare exactly. Cookies and form items are parsed again on each call from the
 * stored headers and body. keepAlive combines the protocol version with the tokens of the
 * Connection and Proxy-Connection headers.
 */
#include "sim/http/http_request.h"

namespace sim {

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const HttpHeader& h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) return h.value;
    return {};
}

QList<QByteArray> HttpRequest::headerValues(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const HttpHeader& h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) values.append(h.value);
    return values;
}

bool HttpRequest::hasHeader(const QByteArray& name) const {
    for (const HttpHeader& h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString HttpRequest::queryItem(const QString& name) const {
    for (const auto& item : queryItems)
        if (item.first == name) return item.second;
    return {};
}

bool HttpRequest::hasQueryItem(const QString& name) const {
    for (const auto& item : queryItems)
        if (item.first == name) return true;
    return false;
}

QMap<QString, QString> HttpRequest::cookies() const {
    return HttpCodec::parseCookies(headerValues("Cookie"));
}

QueryItems HttpRequest::formItems() const {
    QueryItems items;
    // A body with a bad escape yields no items at all, not a partial list.
    if (!HttpCodec::parseUrlEncoded(body, &items)) return {};
    return items;
}

bool HttpRequest::keepAlive() const {
    // Both the origin and the proxy form of the header count.
    QList<QByteArray> tokens;
    for (const QByteArray& value : headerValues("Connection") + headerValues("Proxy-Connection"))
        for (const QByteArray& token : value.split(',')) tokens.append(token.trimmed().toLower());
    // "close" in any of these headers wins, even next to "keep-alive".
    if (tokens.contains("close")) return false;
    // HTTP/1.0 closes unless asked to keep alive. HTTP/1.1, the only other version the parser
    // accepts, stays open by default.
    if (version == "HTTP/1.0") return tokens.contains("keep-alive");
    return true;
}

QString HttpRequest::authority() const {
    // A port of -1 leaves the host alone.
    return port >= 0 ? host + QLatin1Char(':') + QString::number(port) : host;
}

}  // namespace sim
