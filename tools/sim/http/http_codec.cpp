/*
 * Turns raw HTTP text into values: percent escapes into bytes, query strings and form bodies into
 * ordered name/value pairs, and Cookie header values into a map. It also gives the reason phrase
 * of a status and checks token characters. parseUrlEncoded builds on percentDecode, and no
 * function keeps state, so they can be called in any order.
 */
#include "sim/http/http_codec.h"

namespace sim {
namespace HttpCodec {

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other byte so the caller rejects
// the escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool percentDecode(const QByteArray& in, QByteArray* out, bool plusAsSpace) {
    QByteArray result;
    result.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '%') {
            // An escape needs two more bytes after '%'. For "a%4" (size 3, '%' at index 1), i + 2
            // = 3 is not below the size, so the input is rejected instead of read past its end.
            if (i + 2 >= in.size()) return false;
            const int hi = hexValue(in.at(i + 1));
            const int lo = hexValue(in.at(i + 2));
            if (hi < 0 || lo < 0) return false;
            // "%4A" gives 4 * 16 + 10 = 74. The resulting byte is appended as data and never
            // rescanned, so "%2541" decodes to "%41", not "A".
            result.append(char(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            result.append(' ');
        } else {
            result.append(c);
        }
    }
    *out = result;
    return true;
}

bool parseUrlEncoded(const QByteArray& text, QueryItems* items) {
    QueryItems result;
    for (const QByteArray& piece : text.split('&')) {
        if (piece.isEmpty()) continue;
        const int eq = piece.indexOf('=');
        QByteArray name, value;
        // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c".
        if (!percentDecode(eq < 0 ? piece : piece.left(eq), &name, true)) return false;
        if (eq >= 0 && !percentDecode(piece.mid(eq + 1), &value, true)) return false;
        result.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    }
    *items = result;
    return true;
}

QMap<QString, QString> parseCookies(const QList<QByteArray>& headerValues) {
    QMap<QString, QString> cookies;
    for (const QByteArray& header : headerValues) {
        for (const QByteArray& rawPair : header.split(';')) {
            const QByteArray pair = rawPair.trimmed();
            const int eq = pair.indexOf('=');
            // eq <= 0 drops pieces without '=' and pieces with an empty name such as "=x".
            if (eq <= 0) continue;
            const QString name = QString::fromLatin1(pair.left(eq).trimmed());
            QByteArray value = pair.mid(eq + 1).trimmed();
            // The size test keeps a lone '"' from counting as both the opening and the closing
            // quote.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            // QMap::insert would replace an existing value, so this test keeps the earliest value
            // of a repeated name, across header values in the order given.
            if (!cookies.contains(name)) cookies.insert(name, QString::fromLatin1(value));
        }
    }
    return cookies;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 421: return "Misdirected Request";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

bool isToken(const QByteArray& text) {
    if (text.isEmpty()) return false;
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    for (const char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !extra.contains(c)) return false;
    }
    return true;
}

}  // namespace HttpCodec
}  // namespace sim
