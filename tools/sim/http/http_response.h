#pragma once

#include "sim/http/http_request.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace sim {

// An answer: status, header fields and body. A handler that cannot answer
// at once returns deferred() and answers later through its HttpResponder.
struct HttpResponse {
    int status = 200;
    QList<HttpHeader> headers;  // Content-Length and Connection are added when sent
    QByteArray body;
    bool deferred = false;
    bool closeConnection = false;  // close after sending, whatever the request asked

    HttpResponse() = default;
    HttpResponse(int status, const QByteArray& body, const QByteArray& contentType);

    static HttpResponse json(const QJsonObject& object, int status = 200);
    static HttpResponse json(const QJsonArray& array, int status = 200);
    static HttpResponse text(int status, const QString& text);
    // "<status> <reason>" and the detail on a second line, as plain text.
    static HttpResponse error(int status, const QString& detail = QString());
    static HttpResponse defer();

    // Replaces every field of that name.
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;

    // Status line, header fields and (unless for a HEAD request) the body.
    QByteArray serialize(bool keepAlive, bool withBody = true) const;
};

}  // namespace sim
