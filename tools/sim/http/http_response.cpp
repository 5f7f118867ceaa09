/*
 * Builds HTTP answers. The factory helpers fill in the status, the body and a Content-Type field.
 * setHeader and header match field names without regard to case. serialize writes the status line
 * and the fields, then adds its own Content-Length and Connection lines and drops any fields of
 * those two names a handler set. A deferred response has no content; it only marks that the answer
 * will come later.
 */
#include "sim/http/http_response.h"

#include "sim/http/http_codec.h"

#include <QJsonDocument>

namespace sim {

HttpResponse::HttpResponse(int status_, const QByteArray& body_, const QByteArray& contentType)
    : status(status_), body(body_) {
    // An empty content type adds no field, so the default constructor and defer() start with no
    // headers at all.
    if (!contentType.isEmpty()) setHeader("Content-Type", contentType);
}

HttpResponse HttpResponse::json(const QJsonObject& object, int status) {
    return HttpResponse(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

HttpResponse HttpResponse::json(const QJsonArray& array, int status) {
    return HttpResponse(status, QJsonDocument(array).toJson(QJsonDocument::Compact), "application/json");
}

HttpResponse HttpResponse::text(int status, const QString& text) {
    return HttpResponse(status, text.toUtf8(), "text/plain; charset=utf-8");
}

HttpResponse HttpResponse::error(int status, const QString& detail) {
    // Example: error(404, "x") gives the body "404 <reason>\nx\n", where the reason phrase comes
    // from HttpCodec; with no detail only the first line is written.
    QByteArray body = QByteArray::number(status) + ' ' + HttpCodec::reasonPhrase(status) + '\n';
    if (!detail.isEmpty()) body += detail.toUtf8() + '\n';
    return HttpResponse(status, body, "text/plain; charset=utf-8");
}

HttpResponse HttpResponse::defer() {
    HttpResponse r;
    r.deferred = true;
    return r;
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    // The walk runs backwards so that removeAt does not shift entries still to be checked. Every
    // earlier field of that name is removed, and the new one is appended last.
    for (int i = headers.size() - 1; i >= 0; --i)
        if (headers.at(i).name.compare(name, Qt::CaseInsensitive) == 0) headers.removeAt(i);
    headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const HttpHeader& h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) return h.value;
    return {};
}

QByteArray HttpResponse::serialize(bool keepAlive, bool withBody) const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + HttpCodec::reasonPhrase(status) + "\r\n";
    out += "Server: ulocamera-sim\r\n";
    for (const HttpHeader& h : headers) {
        // Fields of these names set by a handler are skipped, so they cannot contradict the values
        // written below.
        if (h.name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            h.name.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        out += h.name + ": " + h.value + "\r\n";
    }
    // The length is body.size() even when withBody is false, so a HEAD answer reports the size a
    // GET would carry.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (withBody) out += body;
    return out;
}

}  // namespace sim
