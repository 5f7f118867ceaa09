// The HTTP layer over real sockets: keep-alive, ordered answers behind a
// deferred one, closing, size limits; and the router's choice of handler.
#include "sim/http/http_server.h"
#include "sim/http/http_router.h"
#include "sim_test_helpers.h"

#include <gtest/gtest.h>

#include <QHostAddress>

using namespace sim;
using simtest::RawClient;
using simtest::RawResponse;

namespace {

// Two routes on h.test. /hello answers at once with the query item n. /later stores its responder
// in held_ and defers, so the test decides when that request is answered. The server listens on
// port 0, which lets the system choose a free port; serverPort then reports it.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        router_.route(QStringLiteral("h.test"), QStringLiteral("/hello"),
                      [](const HttpRequest& r, const HttpResponder&) {
                          return HttpResponse::text(200, QStringLiteral("hello ") + r.queryItem(QStringLiteral("n")));
                      });
        router_.route(QStringLiteral("h.test"), QStringLiteral("/later"),
                      [this](const HttpRequest&, const HttpResponder& responder) {
                          held_.append(responder);
                          return HttpResponse::defer();
                      });
        // The error cases below sit just over these bounds: a 600-byte header value against 512,
        // and a body of 129 against 128.
        HttpLimits limits;
        limits.maxHeaderBytes = 512;
        limits.maxBodyBytes = 128;
        server_.setLimits(limits);
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }

    // extra must already end in CRLF per header line; the final CRLF closes the head.
    static QByteArray get(const QByteArray& path, const QByteArray& extra = {}) {
        return "GET " + path + " HTTP/1.1\r\nHost: h.test\r\n" + extra + "\r\n";
    }

    HttpRouter router_;
    // Declared after router_, so the router is built before the server that uses it and destroyed
    // after it.
    HttpServer server_{HttpServer::Mode::Plain, &router_};
    QList<HttpResponder> held_;
};

// connectionCount of 1 after three exchanges shows every request reused the first socket.
TEST_F(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    RawClient client;
    ASSERT_TRUE(client.connectTo(server_.serverPort()));
    for (const char* n : {"1", "2", "3"}) {
        client.send(get("/hello?n=" + QByteArray(n)));
        const RawResponse r = client.read();
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "hello " + QByteArray(n));
        EXPECT_EQ(r.header("Connection"), "keep-alive");
    }
    EXPECT_EQ(client.socket().state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server_.connectionCount(), 1);
}

// Both requests go out in one write. Once the deferred handler has run, the 200 ms spin gives the
// ready /hello answer time to leak out; it must not. Sending the held answer releases both in
// request order. After that the responder is no longer pending, a second send on it changes
// nothing, and the connection keeps serving.
TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrderBehindADeferredOne) {
    RawClient client;
    ASSERT_TRUE(client.connectTo(server_.serverPort()));
    client.send(get("/later") + get("/hello?n=2"));
    ASSERT_TRUE(simtest::waitUntil([this] { return held_.size() == 1; }));
    simtest::spin(200);
    EXPECT_TRUE(client.socket().bytesAvailable() == 0 && client.pending().isEmpty())
        << "nothing may overtake the deferred answer";
    ASSERT_TRUE(held_.first().isPending());

    held_.first().send(HttpResponse::text(202, QStringLiteral("late")));
    const RawResponse first = client.read();
    const RawResponse second = client.read();
    EXPECT_EQ(first.status, 202);
    EXPECT_EQ(first.body, "late");
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "hello 2");
    EXPECT_FALSE(held_.first().isPending());
    held_.first().send(HttpResponse::text(200, QStringLiteral("twice")));  // ignored
    client.send(get("/hello?n=3"));
    EXPECT_EQ(client.read().body, "hello 3");
}

// Leaving the block destroys the client. After the server counts no connections, the held
// responder reports not pending. Sending on it must then return without writing anything and
// without harm.
TEST_F(HttpServerTest, DeferredAnswerAfterTheClientLeftIsDropped) {
    {
        RawClient client;
        ASSERT_TRUE(client.connectTo(server_.serverPort()));
        client.send(get("/later"));
        ASSERT_TRUE(simtest::waitUntil([this] { return held_.size() == 1; }));
    }
    ASSERT_TRUE(simtest::waitUntil([this] { return server_.connectionCount() == 0; }));
    EXPECT_FALSE(held_.first().isPending());
    held_.first().send(HttpResponse::text(200, QStringLiteral("nobody listens")));
}

// Close is requested either explicitly on HTTP/1.1 or implicitly by HTTP/1.0 without keep-alive.
// The answer must say so in its Connection header before the server closes.
TEST_F(HttpServerTest, ConnectionIsClosedWhenTheClientAsks) {
    struct {
        QByteArray request;
    } cases[] = {
        {get("/hello", "Connection: close\r\n")},
        {"GET /hello HTTP/1.0\r\nHost: h.test\r\n\r\n"},
    };
    for (const auto& c : cases) {
        RawClient client;
        ASSERT_TRUE(client.connectTo(server_.serverPort()));
        client.send(c.request);
        const RawResponse r = client.read();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Connection"), "close");
        EXPECT_TRUE(client.waitClosed());
    }
}

// Each case breaks one limit or rule. The body case sends only the head, so 413 comes from the
// announced length alone. Every error answer ends the connection.
TEST_F(HttpServerTest, BadOrOversizeRequestsGetAnErrorAndTheConnectionCloses) {
    struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"header", get("/hello", "X-Big: " + QByteArray(600, 'x') + "\r\n"), 431},
        {"body", "POST /hello HTTP/1.1\r\nHost: h.test\r\nContent-Length: 129\r\n\r\n", 413},
        {"line", "GET /hello\r\n\r\n", 400},
        {"version", "GET /hello HTTP/3.0\r\nHost: h.test\r\n\r\n", 505},
    };
    for (const auto& c : cases) {
        RawClient client;
        ASSERT_TRUE(client.connectTo(server_.serverPort()));
        client.send(c.request);
        const RawResponse r = client.read();
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.header("Connection"), "close") << c.name;
        EXPECT_TRUE(client.waitClosed()) << c.name;
    }
}

// Raw bytes are read here because the HEAD answer announces "hello 1", 7 bytes, without sending
// them. A reader that trusts Content-Length would take the next response's bytes as that body.
TEST_F(HttpServerTest, HeadGetsTheHeadersWithoutTheBody) {
    RawClient client;
    ASSERT_TRUE(client.connectTo(server_.serverPort()));
    client.send("HEAD /hello?n=1 HTTP/1.1\r\nHost: h.test\r\n\r\n" + get("/hello?n=2"));
    // This first wait only lets data start arriving; its result is not checked.
    simtest::waitUntil([&client] { return client.socket().bytesAvailable() > 0; });
    // The first answer announces 7 bytes but carries none, so the next
    // response follows its head directly.
    QByteArray all;
    simtest::waitUntil([&] {
        all += client.socket().readAll();
        return all.count("HTTP/1.1 200") == 2 && all.endsWith("hello 2");
    });
    // The search starts at 1 to skip the first status line at offset 0; the slice before the
    // second one is the whole HEAD answer.
    const int second = all.indexOf("HTTP/1.1 200", 1);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(all.left(second).endsWith("\r\n\r\n"));
    EXPECT_TRUE(all.left(second).contains("Content-Length: 7"));
}

// Once hosts are restricted, another Host gets 421. CONNECT gets 405 even for an allowed host.
TEST_F(HttpServerTest, OnlyTheConfiguredHostsAreServed) {
    server_.setHosts(HostSet{QStringLiteral("h.test")});
    RawClient client;
    ASSERT_TRUE(client.connectTo(server_.serverPort()));
    client.send("GET /hello HTTP/1.1\r\nHost: other.test\r\n\r\n");
    EXPECT_EQ(client.read().status, 421);
    client.send("CONNECT h.test:443 HTTP/1.1\r\nHost: h.test:443\r\n\r\n");
    EXPECT_EQ(client.read().status, 405);
}

// The most specific match wins: an exact path beats a longer prefix, which beats a shorter one.
// "*.api.io.test" covers one extra label only, and "*" covers any host. A prefix match needs the
// whole prefix, so "/app/" misses "/application". No match gives 404. A default HttpResponder is
// enough because no route defers.
TEST(HttpRouter, PicksTheMostSpecificRoute) {
    HttpRouter router;
    auto answer = [](const char* text) {
        return
            [text](const HttpRequest&, const HttpResponder&) { return HttpResponse::text(200, QLatin1String(text)); };
    };
    router.routePrefix(QStringLiteral("api.io.test"), QStringLiteral("/app/"), answer("app"));
    router.routePrefix(QStringLiteral("api.io.test"), QStringLiteral("/app/home/"), answer("home"));
    router.route(QStringLiteral("api.io.test"), QStringLiteral("/app/home/device_list"), answer("exact"));
    router.routePrefix(QStringLiteral("*.api.io.test"), QStringLiteral("/app/"), answer("regional"));
    router.route(QStringLiteral("*"), QStringLiteral("/anywhere"), answer("any"));

    struct {
        const char* host;
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"api.io.test", "/app/home/device_list", 200, "exact"},
        {"api.io.test", "/app/home/other", 200, "home"},
        {"api.io.test", "/app/room", 200, "app"},
        {"sg.api.io.test", "/app/room", 200, "regional"},
        {"a.b.api.io.test", "/app/room", 404, nullptr},
        {"api.io.test", "/application", 404, nullptr},
        {"whatever.test", "/anywhere", 200, "any"},
        {"whatever.test", "/app/room", 404, nullptr},
    };
    for (const auto& c : cases) {
        HttpRequest r;
        r.host = QLatin1String(c.host);
        r.path = QLatin1String(c.path);
        const HttpResponse response = router.dispatch(r, HttpResponder());
        EXPECT_EQ(response.status, c.status) << c.host << c.path;
        if (c.body) {
            EXPECT_EQ(response.body, QByteArray(c.body)) << c.host << c.path;
        }
    }
}

// Interceptors run in the order added and before any route. The first one to return a response
// ends dispatch, so the 200 route never runs and the counter sees the path exactly once.
TEST(HttpRouter, InterceptorsRunFirstInOrder) {
    HttpRouter router;
    QStringList seen;
    router.addInterceptor([&seen](const HttpRequest& r, const HttpResponder&) -> std::optional<HttpResponse> {
        seen << QStringLiteral("count ") + r.path;
        return std::nullopt;
    });
    router.addInterceptor([](const HttpRequest& r, const HttpResponder&) -> std::optional<HttpResponse> {
        if (r.path == QLatin1String("/blocked")) return HttpResponse::error(503);
        return std::nullopt;
    });
    router.route(QStringLiteral("*"), QStringLiteral("/blocked"), [](const HttpRequest&, const HttpResponder&) {
        return HttpResponse::text(200, QStringLiteral("no"));
    });
    HttpRequest r;
    r.path = QStringLiteral("/blocked");
    EXPECT_EQ(router.dispatch(r, HttpResponder()).status, 503);
    EXPECT_EQ(seen, QStringList{QStringLiteral("count /blocked")});
}

// Matching ignores case. A leading "*." stands for exactly one label, neither zero nor two. It
// also has to end at a dot, so "evilapi" does not match.
TEST(HostSet, WildcardsMatchExactlyOneLabel) {
    EXPECT_TRUE(HostSet::matches(QStringLiteral("*.api.io.vevodu.test"), QStringLiteral("sg.api.io.vevodu.test")));
    EXPECT_TRUE(HostSet::matches(QStringLiteral("*.api.io.vevodu.test"), QStringLiteral("SG.API.io.vevodu.test")));
    EXPECT_FALSE(HostSet::matches(QStringLiteral("*.api.io.vevodu.test"), QStringLiteral("api.io.vevodu.test")));
    EXPECT_FALSE(HostSet::matches(QStringLiteral("*.api.io.vevodu.test"), QStringLiteral("a.b.api.io.vevodu.test")));
    EXPECT_FALSE(HostSet::matches(QStringLiteral("*.api.io.vevodu.test"), QStringLiteral("evilapi.io.vevodu.test")));
    EXPECT_TRUE(HostSet::matches(QStringLiteral("cdn.vevodu.test"), QStringLiteral("CDN.vevodu.test")));
    EXPECT_TRUE(HostSet::matches(QStringLiteral("*"), QStringLiteral("anything")));
}

}  // namespace
