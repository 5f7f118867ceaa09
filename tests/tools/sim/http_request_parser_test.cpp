// The request parser on its own: a table of well-formed and malformed
// requests, each fed whole and byte by byte.
#include "sim/http/http_request_parser.h"
#include "sim/http/http_codec.h"

#include <gtest/gtest.h>

using sim::HttpRequest;
using sim::HttpRequestParser;
using sim::QueryItems;

namespace {

// Small bounds keep the oversize fixtures small.
HttpRequestParser::Limits smallLimits() {
    // These bounds make each limit fixture in kCases fail on purpose: the request line "GET /"
    // plus 120 letters plus " HTTP/1.1" is 134 bytes against 100 (414). "Content-Length: 65" is
    // one over the 64-byte body bound (413). A 290-byte filler header pushes the header section
    // past 300 bytes (431). Host plus nine X-A fields is 10 fields against 8 (431).
    HttpRequestParser::Limits l;
    l.maxRequestLine = 100;
    l.maxHeaderBytes = 300;
    l.maxHeaderCount = 8;
    l.maxBodyBytes = 64;
    return l;
}

// One table row. With error 0 the input must parse and every field below is compared. Any other
// error is the status the parser must report, and the remaining fields are ignored. Port -1 is
// what a request without an explicit port is expected to yield. The defaulted members let error
// rows give only name, raw and error.
struct Case {
    const char* name;
    QByteArray raw;
    int error;  // 0: parses
    QByteArray method = {};
    QString host = {};
    int port = -1;
    QString path = {};
    QueryItems query = {};
    QByteArray body = {};
};

// Lets gtest print a failing parameter as its name instead of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

// Concatenates n copies of text; n of zero or less gives an empty array.
QByteArray repeat(const char* text, int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// The names also become the test-name suffixes through the generator in INSTANTIATE_TEST_SUITE_P,
// so each must be unique and contain only letters, digits and underscores.
const Case kCases[] = {
    {"origin_form",
     "GET /desktop-client-config/country.conf?uuid=%7Babc%7D HTTP/1.1\r\nHost: cdn.vevodu.test\r\n\r\n",
     0,
     "GET",
     "cdn.vevodu.test",
     -1,
     "/desktop-client-config/country.conf",
     {{"uuid", "{abc}"}}},
    {"host_case_and_port", "GET / HTTP/1.1\r\nHost: CDN.Vevodu.Test:8443\r\n\r\n", 0, "GET", "cdn.vevodu.test", 8443,
     "/"},
    {"absolute_form",
     "GET http://stats.vevodu.test/vystats/v2?app_id=7&sign=a%2Bb HTTP/1.1\r\nHost: x\r\n\r\n",
     0,
     "GET",
     "stats.vevodu.test",
     -1,
     "/vystats/v2",
     {{"app_id", "7"}, {"sign", "a+b"}}},
    {"absolute_form_without_path", "GET http://cdn.vevodu.test:80 HTTP/1.1\r\n\r\n", 0, "GET", "cdn.vevodu.test", 80,
     "/"},
    {"connect", "CONNECT sg.api.io.vevodu.test:443 HTTP/1.1\r\nHost: sg.api.io.vevodu.test:443\r\n\r\n", 0, "CONNECT",
     "sg.api.io.vevodu.test", 443, ""},
    {"percent_decoded_path", "GET /a%20b/c%2Fd%C3%A9 HTTP/1.1\r\nHost: h\r\n\r\n", 0, "GET", "h", -1,
     QString::fromUtf8("/a b/c/d\xc3\xa9")},
    {"plus_kept_in_path_space_in_query",
     "GET /a+b?q=x+y&e=&flag&&z=%26 HTTP/1.1\r\nHost: h\r\n\r\n",
     0,
     "GET",
     "h",
     -1,
     "/a+b",
     {{"q", "x y"}, {"e", ""}, {"flag", ""}, {"z", "&"}}},
    {"body",
     "POST /app/home/device_list HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\ndata=abc%3D",
     0,
     "POST",
     "h",
     -1,
     "/app/home/device_list",
     {},
     "data=abc%3D"},
    {"repeated_equal_content_length",
     "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok",
     0,
     "POST",
     "h",
     -1,
     "/",
     {},
     "ok"},
    {"bare_line_feeds", "GET /x HTTP/1.1\nHost: h\n\n", 0, "GET", "h", -1, "/x"},
    {"empty_lines_before_request", "\r\n\r\nGET / HTTP/1.1\r\nHost: h\r\n\r\n", 0, "GET", "h", -1, "/"},
    {"http10_without_host", "GET /x HTTP/1.0\r\n\r\n", 0, "GET", "", -1, "/x"},
    {"options_asterisk", "OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", 0, "OPTIONS", "h", -1, ""},
    {"header_value_white_space", "GET / HTTP/1.1\r\nHost:   h  \r\nX-A:\tb c\t\r\n\r\n", 0, "GET", "h", -1, "/"},

    {"missing_version", "GET /\r\n\r\n", 400},
    {"double_space", "GET  / HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"method_not_a_token", "GE(T / HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"lower_case_version", "GET / http/1.1\r\nHost: h\r\n\r\n", 400},
    {"unsupported_version", "GET / HTTP/2.0\r\nHost: h\r\n\r\n", 505},
    {"relative_target", "GET foo HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"other_scheme", "GET ftp://h/ HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"user_info", "GET http://u@h/ HTTP/1.1\r\n\r\n", 400},
    {"fragment", "GET /a#b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"raw_non_ascii_target", "GET /caf\xc3\xa9 HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"bad_escape", "GET /a%zz HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"truncated_escape", "GET /a%2 HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"escaped_nul", "GET /a%00b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"bad_escape_in_query", "GET /?a=%g1 HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"asterisk_not_options", "GET * HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"connect_without_port", "CONNECT cdn.vevodu.test HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"header_without_colon", "GET / HTTP/1.1\r\nHost h\r\n\r\n", 400},
    {"space_before_colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400},
    {"folded_header", "GET / HTTP/1.1\r\nHost: h\r\nX-A: 1\r\n  2\r\n\r\n", 400},
    {"control_byte_in_header", QByteArray("GET / HTTP/1.1\r\nHost: h\r\nX-A: a\x01z\r\n\r\n"), 400},
    {"missing_host", "GET / HTTP/1.1\r\n\r\n", 400},
    {"two_hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
    {"host_with_space", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
    {"port_out_of_range", "GET / HTTP/1.1\r\nHost: h:70000\r\n\r\n", 400},
    {"content_length_not_a_number", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1x\r\n\r\n", 400},
    {"negative_content_length", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},
    {"conflicting_content_length", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 2, 3\r\n\r\nabc", 400},
    {"chunked_body", "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
    // The limits: 413 as soon as the head announces too much, 431 and 414
    // as soon as the bytes seen exceed the bound.
    {"body_too_large", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 65\r\n\r\n", 413},
    {"request_line_too_long", "GET /" + repeat("a", 120) + " HTTP/1.1\r\nHost: h\r\n\r\n", 414},
    {"header_section_too_large",
     "GET / HTTP/1.1\r\nHost: h\r\n" + repeat("X-Filler: ", 1) + repeat("a", 290) + "\r\n\r\n", 431},
    {"too_many_header_fields", "GET / HTTP/1.1\r\nHost: h\r\n" + repeat("X-A: 1\r\n", 9) + "\r\n", 431},
};

class ParserTable : public ::testing::TestWithParam<Case> {
protected:
    // Shared by both feeding modes, so a row passes only if whole and byte-wise input agree. An
    // error row returns before takeRequest, because no request exists to take. Since ASSERT_*
    // returns only from this helper, the calling test just ends afterwards.
    static void check(const Case& c, HttpRequestParser::Result result, HttpRequestParser& parser,
                      const QByteArray& rest) {
        if (c.error != 0) {
            ASSERT_EQ(result, HttpRequestParser::Result::Error);
            EXPECT_EQ(parser.errorStatus(), c.error) << qPrintable(parser.errorText());
            EXPECT_FALSE(parser.errorText().isEmpty());
            return;
        }
        // On an unexpected failure the parser's own message is printed to explain it.
        ASSERT_EQ(result, HttpRequestParser::Result::Request) << qPrintable(parser.errorText());
        const HttpRequest r = parser.takeRequest();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.host, c.host);
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.queryItems, c.query);
        EXPECT_EQ(r.body, c.body);
        // rest is the caller's buffer after parse, which removes the bytes of the request it
        // returns. No row has trailing bytes, so anything left over means the parser stopped
        // early.
        EXPECT_TRUE(rest.isEmpty());
    }
};

// One call must be enough: complete input may never yield NeedMore.
TEST_P(ParserTable, WholeBuffer) {
    const Case& c = GetParam();
    HttpRequestParser parser(smallLimits());
    QByteArray buffer = c.raw;
    const auto result = parser.parse(buffer);
    check(c, result, parser, buffer);
}

// Feeds one byte per call and stops at the first result other than NeedMore. The parser therefore
// has to keep its progress between calls. Errors must also appear as soon as the offending byte
// arrives. For chunked_body, for example, the loop stops at the end of the head with 501 and never
// appends the chunk bytes. If input runs out while still NeedMore, check's ASSERT_EQ fails.
TEST_P(ParserTable, ByteByByte) {
    const Case& c = GetParam();
    HttpRequestParser parser(smallLimits());
    QByteArray buffer;
    auto result = HttpRequestParser::Result::NeedMore;
    for (int i = 0; i < c.raw.size() && result == HttpRequestParser::Result::NeedMore; ++i) {
        buffer.append(c.raw.at(i));
        result = parser.parse(buffer);
    }
    check(c, result, parser, buffer);
}

INSTANTIATE_TEST_SUITE_P(Requests, ParserTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The default-constructed parser uses its default limits. The first request's body ends exactly
// after its 3 announced bytes, so "GET" must not be swallowed into it. Each call returns one
// request and cuts it from the buffer. The partial third request stays in the buffer until the
// rest is appended.
TEST(HttpRequestParser, PipelinedRequestsComeOutOneByOne) {
    HttpRequestParser parser;
    QByteArray buffer =
        "POST /one HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabcGET /two HTTP/1.1\r\nHost: h\r\n\r\nGET /thr";
    ASSERT_EQ(parser.parse(buffer), HttpRequestParser::Result::Request);
    EXPECT_EQ(parser.takeRequest().body, QByteArray("abc"));
    ASSERT_EQ(parser.parse(buffer), HttpRequestParser::Result::Request);
    EXPECT_EQ(parser.takeRequest().path, QStringLiteral("/two"));
    EXPECT_EQ(parser.parse(buffer), HttpRequestParser::Result::NeedMore);
    buffer += "ee HTTP/1.1\r\nHost: h\r\n\r\n";
    ASSERT_EQ(parser.parse(buffer), HttpRequestParser::Result::Request);
    EXPECT_EQ(parser.takeRequest().path, QStringLiteral("/three"));
    EXPECT_TRUE(buffer.isEmpty());
}

// A body shorter than Content-Length (3 of 6 bytes) gives NeedMore rather than a truncated
// request.
TEST(HttpRequestParser, WaitsForTheWholeBody) {
    HttpRequestParser parser;
    QByteArray buffer = "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 6\r\n\r\nabc";
    EXPECT_EQ(parser.parse(buffer), HttpRequestParser::Result::NeedMore);
    buffer += "def";
    ASSERT_EQ(parser.parse(buffer), HttpRequestParser::Result::Request);
    EXPECT_EQ(parser.takeRequest().body, QByteArray("abcdef"));
}

// The error is sticky: a valid request right after the bad line is never parsed by this parser.
TEST(HttpRequestParser, StaysFailedAfterAnError) {
    HttpRequestParser parser;
    QByteArray buffer = "BAD\r\n\r\nGET / HTTP/1.1\r\nHost: h\r\n\r\n";
    EXPECT_EQ(parser.parse(buffer), HttpRequestParser::Result::Error);
    EXPECT_EQ(parser.parse(buffer), HttpRequestParser::Result::Error);
}

// HTTP/1.1 keeps the connection by default and HTTP/1.0 does not. Connection or Proxy-Connection
// can override either default. Header names and the tokens in a comma list are matched without
// regard to case, as "Upgrade, Close" shows.
TEST(HttpRequest, KeepAliveFollowsVersionAndConnectionHeaders) {
    struct {
        QByteArray version;
        QList<sim::HttpHeader> headers;
        bool keepAlive;
    } cases[] = {
        {"HTTP/1.1", {}, true},
        {"HTTP/1.1", {{"Connection", "close"}}, false},
        {"HTTP/1.1", {{"connection", "Upgrade, Close"}}, false},
        {"HTTP/1.1", {{"Proxy-Connection", "close"}}, false},
        {"HTTP/1.0", {}, false},
        {"HTTP/1.0", {{"Connection", "Keep-Alive"}}, true},
        {"HTTP/1.0", {{"Proxy-Connection", "keep-alive"}}, true},
    };
    // keepAlive reads only version and headers, so no parsing is needed to build the request.
    for (const auto& c : cases) {
        HttpRequest r;
        r.version = c.version;
        r.headers = c.headers;
        EXPECT_EQ(r.keepAlive(), c.keepAlive) << c.version.constData();
    }
}

// Both Cookie headers are read, whatever the case of their names. For a repeated name the first
// header's value wins ("shadowed" is dropped), while new names from the later header are added.
// Surrounding quotes are removed, but '/', '+' and '=' stay as they are: cookie values are not
// percent- or plus-decoded.
TEST(HttpRequest, CookiesAndFormsAreParsed) {
    HttpRequest r;
    r.headers = {{"Cookie", "userId=1620000001; serviceToken=ab/c+d==; quoted=\"v 1\""},
                 {"cookie", "userId=shadowed; extra=2"}};
    const QMap<QString, QString> cookies = r.cookies();
    EXPECT_EQ(cookies.value(QStringLiteral("userId")), QStringLiteral("1620000001"));
    EXPECT_EQ(cookies.value(QStringLiteral("serviceToken")), QStringLiteral("ab/c+d=="));
    EXPECT_EQ(cookies.value(QStringLiteral("quoted")), QStringLiteral("v 1"));
    EXPECT_EQ(cookies.value(QStringLiteral("extra")), QStringLiteral("2"));

    // Form items are percent-decoded with '+' turned into a space, keep their order, and the
    // decoded bytes are read as UTF-8.
    r.body = "data=a%2Bb%3D%3D&rc4_hash__=x+y&_nonce=&signature=%E4%BD%A0";
    const QueryItems form = r.formItems();
    const QueryItems expected = {{QStringLiteral("data"), QStringLiteral("a+b==")},
                                 {QStringLiteral("rc4_hash__"), QStringLiteral("x y")},
                                 {QStringLiteral("_nonce"), QString()},
                                 {QStringLiteral("signature"), QString::fromUtf8("\xe4\xbd\xa0")}};
    EXPECT_EQ(form, expected);
    // One bad escape empties the whole result instead of returning the pairs before it.
    r.body = "data=%zz";
    EXPECT_TRUE(r.formItems().isEmpty());
}

}  // namespace
