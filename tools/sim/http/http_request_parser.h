#pragma once

#include "sim/http/http_request.h"

#include <QByteArray>
#include <QString>

namespace sim {

// Size bounds of one request.
struct HttpLimits {
    int maxRequestLine = 8 * 1024;      // longer: 414
    int maxHeaderBytes = 16 * 1024;     // request line and header fields; more: 431
    int maxHeaderCount = 100;           // more: 431
    qint64 maxBodyBytes = 1024 * 1024;  // larger Content-Length: 413
};

// Incremental HTTP/1.x request parser: request line, header fields and a
// Content-Length body, with bounded sizes. Bytes are handed in as they
// arrive; each complete request is taken out before the next one is parsed,
// so pipelined requests stay in the caller's buffer until asked for.
class HttpRequestParser {
public:
    using Limits = HttpLimits;

    enum class Result { NeedMore, Request, Error };

    explicit HttpRequestParser(const Limits& limits = HttpLimits()) : limits_(limits) {}

    // Consumes from the front of buffer the bytes of the next request. After
    // Result::Request takeRequest() gives it; after Result::Error the parser
    // stays failed and errorStatus()/errorText() say why.
    Result parse(QByteArray& buffer);
    HttpRequest takeRequest();

    int errorStatus() const { return errorStatus_; }
    const QString& errorText() const { return errorText_; }
    const Limits& limits() const { return limits_; }

private:
    enum class Stage { Head, Body, Done, Failed };

    Result parseHead(QByteArray& buffer);
    Result parseBody(QByteArray& buffer);
    bool parseRequestLine(const QByteArray& line);
    bool parseTarget();
    bool parseHeaderLine(const QByteArray& line);
    bool resolveHostAndBody();
    Result fail(int status, const QString& text);

    Limits limits_;
    Stage stage_ = Stage::Head;
    HttpRequest current_;
    qint64 bodyLength_ = 0;
    int errorStatus_ = 0;
    QString errorText_;
};

}  // namespace sim
