/*
 * Parses requests in stages. parseHead waits for the blank line that ends the header section, then
 * checks the request line, target, header fields, Host and Content-Length. parseBody then waits
 * until the whole body is buffered. Consumed bytes are removed from the caller's buffer, so
 * whatever follows stays there for the next request. The stage moves from Head to Body to Done,
 * and takeRequest returns it to Head. Any fail() moves it to Failed, which every later parse()
 * reports as Error.
 */
#include "sim/http/http_request_parser.h"

#include <utility>

namespace sim {

namespace {

// Control characters other than horizontal tab, and DEL.
bool hasControlBytes(const QByteArray& text, bool allowTab) {
    // A tab counts as a control byte unless allowTab is set.
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !(allowTab && c == '\t')) || u == 0x7f) return true;
    }
    return false;
}

bool isHostName(const QByteArray& host) {
    // Only the character set and the total length are checked, not the labels, so "a..b" passes.
    if (host.isEmpty() || host.size() > 253) return false;
    for (const char c : host) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// "host", "host:port" or "[v6]:port" into its parts; false when malformed.
// With portRequired a missing port is malformed too.
bool splitAuthority(const QByteArray& authority, QString* host, int* port, bool portRequired) {
    QByteArray name;
    QByteArray portText;
    bool hasPort = false;
    if (authority.startsWith('[')) {
        const int close = authority.indexOf(']');
        if (close < 0) return false;
        // "[::1]:8080" gives the name "::1" and the port text "8080".
        name = authority.mid(1, close - 1);
        for (const char c : name)
            if (!(c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return false;
        if (name.isEmpty()) return false;
        const QByteArray rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(':')) return false;
            hasPort = true;
            portText = rest.mid(1);
        }
    } else {
        // An unbracketed IPv6 address fails below, because ':' is left in the name before the last
        // colon and isHostName rejects it.
        const int colon = authority.lastIndexOf(':');
        name = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = authority.mid(colon + 1);
        }
        if (!isHostName(name)) return false;
    }
    int value = -1;
    if (hasPort) {
        // At most five digits, then the range check: "65536" passes the length test but fails the
        // range test, and "0" is refused too.
        if (portText.isEmpty() || portText.size() > 5) return false;
        for (const char c : portText)
            if (c < '0' || c > '9') return false;
        value = portText.toInt();
        if (value < 1 || value > 65535) return false;
    }
    // host and port are written only on success.
    if (portRequired && !hasPort) return false;
    *host = QString::fromLatin1(name).toLower();
    *port = value;
    return true;
}

}  // namespace

HttpRequestParser::Result HttpRequestParser::parse(QByteArray& buffer) {
    switch (stage_) {
        case Stage::Failed: return Result::Error;
        // Until takeRequest() is called, parse() reports the same finished request again without
        // consuming anything.
        case Stage::Done: return Result::Request;
        case Stage::Head: {
            const Result head = parseHead(buffer);
            // When the body is already buffered, the head and the body complete in one call.
            if (head != Result::Request) return head;
            return parseBody(buffer);
        }
        case Stage::Body: return parseBody(buffer);
    }
    return Result::Error;
}

HttpRequest HttpRequestParser::takeRequest() {
    HttpRequest request = std::move(current_);
    current_ = HttpRequest();
    bodyLength_ = 0;
    // A failed parser stays failed even after its request is taken.
    if (stage_ == Stage::Done) stage_ = Stage::Head;
    return request;
}

HttpRequestParser::Result HttpRequestParser::fail(int status, const QString& text) {
    stage_ = Stage::Failed;
    errorStatus_ = status;
    errorText_ = text;
    return Result::Error;
}

HttpRequestParser::Result HttpRequestParser::parseHead(QByteArray& buffer) {
    // Empty lines before a request line are skipped (some clients send a line
    // break after a body).
    int start = 0;
    while (start < buffer.size()) {
        if (buffer.at(start) == '\n') {
            ++start;
        } else if (buffer.at(start) == '\r' && start + 1 < buffer.size() && buffer.at(start + 1) == '\n') {
            start += 2;
        } else {
            break;
        }
    }
    // Skipped line breaks are removed at once, so they never count against the size limits.
    if (start > 0) buffer.remove(0, start);

    QList<QByteArray> lines;
    int pos = 0;
    for (;;) {
        // Nothing is removed until the blank line arrives, so each call rescans the head from the
        // start of the buffer.
        const int nl = buffer.indexOf('\n', pos);
        if (nl < 0) {
            // Before any newline, a partial request line already over maxRequestLine fails with
            // 414, even before the header limit is reached.
            if (lines.isEmpty() && buffer.size() > limits_.maxRequestLine)
                return fail(414, QStringLiteral("request line too long"));
            if (buffer.size() > limits_.maxHeaderBytes) return fail(431, QStringLiteral("header section too large"));
            return Result::NeedMore;
        }
        QByteArray line = buffer.mid(pos, nl - pos);
        // A bare "\n" ends a line as well as "\r\n" does.
        if (line.endsWith('\r')) line.chop(1);
        if (lines.isEmpty() && line.size() > limits_.maxRequestLine)
            return fail(414, QStringLiteral("request line too long"));
        pos = nl + 1;
        // pos counts every byte since the start of the request, line ends included, so the limit
        // covers the whole head.
        if (pos > limits_.maxHeaderBytes) return fail(431, QStringLiteral("header section too large"));
        if (line.isEmpty()) break;
        lines.append(line);
        // The first line is the request line, so lines.size() - 1 is the number of header fields.
        if (lines.size() - 1 > limits_.maxHeaderCount) return fail(431, QStringLiteral("too many header fields"));
    }
    // The head leaves the buffer only here. Every earlier return leaves it whole for the next
    // attempt.
    buffer.remove(0, pos);

    // lines is never empty here: leading blank lines were stripped, so the first line reached has
    // content.
    if (!parseRequestLine(lines.first())) return Result::Error;
    for (int i = 1; i < lines.size(); ++i)
        if (!parseHeaderLine(lines.at(i))) return Result::Error;
    if (!resolveHostAndBody()) return Result::Error;
    stage_ = Stage::Body;
    return Result::Request;
}

HttpRequestParser::Result HttpRequestParser::parseBody(QByteArray& buffer) {
    // The body is taken only when complete. bodyLength_ was already bounded by maxBodyBytes.
    if (buffer.size() < bodyLength_) return Result::NeedMore;
    current_.body = buffer.left(int(bodyLength_));
    buffer.remove(0, int(bodyLength_));
    stage_ = Stage::Done;
    return Result::Request;
}

bool HttpRequestParser::parseRequestLine(const QByteArray& line) {
    // Splitting on single spaces means a double space produces an empty part and is rejected.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty() || parts.at(2).isEmpty()) {
        fail(400, QStringLiteral("malformed request line"));
        return false;
    }
    current_.method = parts.at(0);
    current_.target = parts.at(1);
    current_.version = parts.at(2);
    if (!HttpCodec::isToken(current_.method)) {
        fail(400, QStringLiteral("malformed method"));
        return false;
    }
    const QByteArray& v = current_.version;
    // The shape test comes first, so "HTTP/2.0" gets 505 while "HTTPS/1.1" or "HTTP/1.10" gets
    // 400.
    const bool versionShape = v.size() == 8 && v.startsWith("HTTP/") && v.at(5) >= '0' && v.at(5) <= '9' &&
                              v.at(6) == '.' && v.at(7) >= '0' && v.at(7) <= '9';
    if (!versionShape) {
        fail(400, QStringLiteral("malformed protocol version"));
        return false;
    }
    if (v != "HTTP/1.1" && v != "HTTP/1.0") {
        fail(505, QStringLiteral("only HTTP/1.0 and HTTP/1.1 are served"));
        return false;
    }
    return parseTarget();
}

bool HttpRequestParser::parseTarget() {
    HttpRequest& r = current_;
    for (const char c : r.target) {
        const auto u = static_cast<unsigned char>(c);
        // Spaces, control bytes, DEL and non-ASCII bytes must arrive percent-encoded, and a
        // fragment is never part of a request target.
        if (u <= 0x20 || u >= 0x7f || c == '#') {
            fail(400, QStringLiteral("invalid character in request target"));
            return false;
        }
    }
    if (r.method == "CONNECT") {
        r.form = HttpRequest::TargetForm::Authority;
        // A CONNECT target must have a port, as in "host:443", and its path and query stay empty.
        if (!splitAuthority(r.target, &r.host, &r.port, true)) {
            fail(400, QStringLiteral("CONNECT needs host:port"));
            return false;
        }
        return true;
    }
    QByteArray pathAndQuery;
    if (r.target == "*") {
        if (r.method != "OPTIONS") {
            fail(400, QStringLiteral("'*' is a target for OPTIONS only"));
            return false;
        }
        r.form = HttpRequest::TargetForm::Asterisk;
        return true;
    }
    if (r.target.startsWith('/')) {
        r.form = HttpRequest::TargetForm::Origin;
        pathAndQuery = r.target;
    } else {
        // Only the scheme is matched in lower case. The authority is cut from the original target,
        // and splitAuthority lower-cases the host.
        const QByteArray lower = r.target.toLower();
        const int schemeEnd = lower.indexOf("://");
        const QByteArray scheme = schemeEnd < 0 ? QByteArray() : lower.left(schemeEnd);
        if (scheme != "http" && scheme != "https") {
            fail(400, QStringLiteral("malformed request target"));
            return false;
        }
        r.form = HttpRequest::TargetForm::Absolute;
        r.scheme = scheme;
        const int authorityStart = schemeEnd + 3;
        int authorityEnd = r.target.size();
        for (int i = authorityStart; i < r.target.size(); ++i) {
            if (r.target.at(i) == '/' || r.target.at(i) == '?') {
                authorityEnd = i;
                break;
            }
        }
        const QByteArray authority = r.target.mid(authorityStart, authorityEnd - authorityStart);
        // Userinfo ("user@host") is refused.
        if (authority.contains('@') || !splitAuthority(authority, &r.host, &r.port, false)) {
            fail(400, QStringLiteral("malformed authority in request target"));
            return false;
        }
        pathAndQuery = r.target.mid(authorityEnd);
        if (!pathAndQuery.startsWith('/')) pathAndQuery.prepend('/');
    }
    const int question = pathAndQuery.indexOf('?');
    r.rawPath = question < 0 ? pathAndQuery : pathAndQuery.left(question);
    r.rawQuery = question < 0 ? QByteArray() : pathAndQuery.mid(question + 1);
    QByteArray decoded;
    // The path is decoded without plusAsSpace, so '+' stays '+' here but becomes a space in the
    // query. "%00" is refused.
    if (!HttpCodec::percentDecode(r.rawPath, &decoded) || decoded.contains('\0')) {
        fail(400, QStringLiteral("malformed escape in path"));
        return false;
    }
    r.path = QString::fromUtf8(decoded);
    if (!HttpCodec::parseUrlEncoded(r.rawQuery, &r.queryItems)) {
        fail(400, QStringLiteral("malformed escape in query"));
        return false;
    }
    return true;
}

bool HttpRequestParser::parseHeaderLine(const QByteArray& line) {
    // Obsolete line folding: a line starting with white space would continue the previous field.
    if (line.startsWith(' ') || line.startsWith('\t')) {
        fail(400, QStringLiteral("folded header lines are not accepted"));
        return false;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0 || !HttpCodec::isToken(line.left(colon))) {
        fail(400, QStringLiteral("malformed header field"));
        return false;
    }
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (hasControlBytes(value, true)) {
        fail(400, QStringLiteral("control character in header field"));
        return false;
    }
    current_.headers.append({line.left(colon), value});
    return true;
}

bool HttpRequestParser::resolveHostAndBody() {
    HttpRequest& r = current_;
    // Host fields are counted for every target form, so a duplicate is refused even when the
    // target names the host.
    const QList<QByteArray> hosts = r.headerValues("Host");
    if (hosts.size() > 1) {
        fail(400, QStringLiteral("more than one Host header"));
        return false;
    }
    // Absolute and CONNECT targets already set host and port, so the Host header does not change
    // them.
    if (r.form == HttpRequest::TargetForm::Origin || r.form == HttpRequest::TargetForm::Asterisk) {
        if (hosts.isEmpty()) {
            // HTTP/1.0 may omit Host, and host then stays empty.
            if (r.version == "HTTP/1.1") {
                fail(400, QStringLiteral("missing Host header"));
                return false;
            }
        } else if (!splitAuthority(hosts.first(), &r.host, &r.port, false)) {
            fail(400, QStringLiteral("malformed Host header"));
            return false;
        }
    }

    // Any Transfer-Encoding is refused, even alongside a Content-Length.
    if (r.hasHeader("Transfer-Encoding")) {
        fail(501, QStringLiteral("transfer codings are not supported; send Content-Length"));
        return false;
    }
    bodyLength_ = 0;
    bool seen = false;
    for (const QByteArray& field : r.headerValues("Content-Length")) {
        for (const QByteArray& raw : field.split(',')) {
            const QByteArray text = raw.trimmed();
            // At most 18 digits stays below the 19-digit maximum of qint64, so toLongLong cannot
            // overflow.
            bool digits = !text.isEmpty() && text.size() <= 18;
            for (const char c : text) digits = digits && c >= '0' && c <= '9';
            if (!digits) {
                fail(400, QStringLiteral("malformed Content-Length"));
                return false;
            }
            const qint64 length = text.toLongLong();
            // "5, 5" or two fields of 5 give a length of 5. "5, 6" is refused.
            if (seen && length != bodyLength_) {
                fail(400, QStringLiteral("conflicting Content-Length values"));
                return false;
            }
            seen = true;
            bodyLength_ = length;
        }
    }
    // Without a Content-Length the body is empty.
    if (bodyLength_ > limits_.maxBodyBytes) {
        fail(413, QStringLiteral("request body too large"));
        return false;
    }
    return true;
}

}  // namespace sim
