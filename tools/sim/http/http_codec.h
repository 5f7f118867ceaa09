#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace sim {

using QueryItems = QList<QPair<QString, QString>>;

// Text-level helpers of the HTTP layer: escapes, url-encoded forms and
// queries, cookie headers, status reasons.
namespace HttpCodec {

// Replaces every %XX escape by its byte; with plusAsSpace also '+' by ' '.
// False when an escape is not followed by two hexadecimal digits.
bool percentDecode(const QByteArray& in, QByteArray* out, bool plusAsSpace = false);

// "a=1&b=x+y&c" as in a query string or an application/x-www-form-urlencoded
// body: items in order, names and values decoded as UTF-8, empty pieces
// skipped, a piece without '=' gives an empty value. False on a bad escape.
bool parseUrlEncoded(const QByteArray& text, QueryItems* items);

// The pairs of one or more Cookie header values ("a=1; b=2"); the first
// occurrence of a name wins. Values keep their bytes (Latin-1), surrounding
// double quotes removed.
QMap<QString, QString> parseCookies(const QList<QByteArray>& headerValues);

// "Not Found" for 404; "Unknown" for codes this server never sends.
QByteArray reasonPhrase(int status);

// RFC 9110 token characters (method and header names).
bool isToken(const QByteArray& text);

}  // namespace HttpCodec
}  // namespace sim
