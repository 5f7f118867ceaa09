/*
 * Tests HttpUtility and MNetworkReply against a LocalHttpServer on localhost, with the openssl
 * command-line tool as the reference for encryption. The cases cover AES output, how syncGet
 * rewrites the query, how it fails on an HTTP error, a refused connection and an oversize body,
 * the reply watchdog that aborts only a hanging request, and the User-Agent header. waitFor keeps
 * the event loop running, because asynchronous replies only progress while events are processed.
 */
#include "utils/http_utility.h"
#include "support/local_http_server.h"
#include "support/temp_work_dir.h"
#include "utils/m_network_reply.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The reference: the openssl command line tool.
QByteArray opensslAesEcb(const QByteArray& data, const QByteArray& key) {
    // openssl enc in ECB mode with a hex key needs no IV; "-nosalt" keeps a salt header out of the
    // output, and its default PKCS#7 padding is part of what is compared. If openssl cannot run,
    // the output is empty and the comparison fails.
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-K"),
                                        QString::fromLatin1(key.toHex()), QStringLiteral("-nosalt")});
    p.write(data);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// Polls done while processing events in slices of up to 50 ms, until it holds or ms have passed,
// and returns its final value.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

}  // namespace

TEST(HttpUtility, AesEncryptMatchesOpenssl) {
    const QByteArray key = "0123456789ABCDEF";
    for (const QByteArray& data : {QByteArray(), QByteArray("a"), QByteArray(15, 'x'), QByteArray(16, 'y'),
                                   QByteArray(1000, 'z'), QByteArray(R"({"event":"play_error","value":-13})")}) {
        const QByteArray ours = HttpUtility::aesEncrypt(data, key);
        // There is always at least one byte of padding: 0 bytes give 16, 15 give 16, 16 give 32,
        // and 1000 give 1008.
        EXPECT_EQ(ours.size(), (data.size() / 16 + 1) * 16);
        EXPECT_EQ(ours.toHex(), opensslAesEcb(data, key).toHex()) << data.size();
    }
}

TEST(HttpUtility, SyncGetReplacesTheQueryInKeyOrder) {
    LocalHttpServer server([](const QByteArray&) { return LocalHttpServer::okResponse("{\"a\":1}"); });
    QByteArray body;
    // The URL's own "old=1" query is dropped, the parameters are sent sorted by key (guid before
    // zeta), and the braces and space are percent-encoded.
    ASSERT_TRUE(HttpUtility::syncGet(
        server.url(QStringLiteral("/doc.conf?old=1")), body,
        {{QStringLiteral("zeta"), QStringLiteral("z")}, {QStringLiteral("guid"), QStringLiteral("{x y}")}}));
    EXPECT_EQ(body, QByteArray("{\"a\":1}"));
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray line = server.requests().first().split('\n').first();
    EXPECT_TRUE(line.startsWith("GET /doc.conf?guid=%7Bx%20y%7D&zeta=z ")) << line.constData();
    // The blocking GET carries no User-Agent of ours.
    EXPECT_FALSE(server.requests().first().contains(HttpUtility::kUserAgent));
}

TEST(HttpUtility, SyncGetFailsOnHttpErrorAndRefusedConnection) {
    LocalHttpServer server([](const QByteArray&) {
        return QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    // On failure, the output body keeps its previous content.
    QByteArray body = "unchanged";
    EXPECT_FALSE(HttpUtility::syncGet(server.url(QStringLiteral("/x")), body));
    EXPECT_EQ(body, QByteArray("unchanged"));

    // Once the server is closed, a connection to the same port is refused.
    const quint16 port = server.port();
    server.close();
    EXPECT_FALSE(HttpUtility::syncGet(QStringLiteral("http://127.0.0.1:%1/x").arg(port), body));
}

TEST(HttpUtility, SyncGetRefusesAReplyLargerThanTheBound) {
    const qint64 cap = HttpUtility::kSyncGetMaxBytes;
    // A chunked reply declares no Content-Length, so the bound has to hold while the body is being
    // read and not only against a declared size.
    const auto chunked = [](const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
               QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    };
    struct Case {
        const char* name;
        QByteArray reply;
        bool ok;
    };
    const Case cases[] = {
        {"declared one byte too many", LocalHttpServer::okResponse(QByteArray(int(cap + 1), ' ')), false},
        {"undeclared one byte too many", chunked(QByteArray(int(cap + 1), ' ')), false},
        {"exactly the bound", LocalHttpServer::okResponse(QByteArray(int(cap), ' ')), true},
    };
    for (const Case& c : cases) {
        LocalHttpServer server([&](const QByteArray&) { return c.reply; });
        QByteArray body = "unchanged";
        EXPECT_EQ(HttpUtility::syncGet(server.url(QStringLiteral("/doc.conf")), body), c.ok) << c.name;
        // 9 is the length of "unchanged", the content the output keeps when the reply is refused.
        EXPECT_EQ(body.size(), c.ok ? cap : 9) << c.name;
    }
}

TEST(MNetworkReply, AbortsAHangingReplyOnly) {
    LocalHttpServer server([](const QByteArray& head) {
        if (head.startsWith("GET /hang")) return QByteArray();  // never answer
        return LocalHttpServer::okResponse("ok");
    });
    QNetworkAccessManager manager;

    QNetworkReply* hanging = manager.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/hang")))));
    // The watchdog gets 300 ms; the "/hang" handler returns no response at all, so only the
    // watchdog can end this request.
    auto* watchdog = new MNetworkReply(hanging, 300);
    QSignalSpy timeouts(watchdog, &MNetworkReply::timeout);
    ASSERT_TRUE(waitFor([&] { return hanging->isFinished(); }));
    // An aborted reply finishes with OperationCanceledError, and timeout is emitted exactly once.
    EXPECT_EQ(hanging->error(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(timeouts.count(), 1);
    delete hanging;  // the watchdog goes with its reply

    QNetworkReply* quick = manager.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/ok")))));
    auto* quickDog = new MNetworkReply(quick, 300);
    QSignalSpy quickTimeouts(quickDog, &MNetworkReply::timeout);
    ASSERT_TRUE(waitFor([&] { return quick->isFinished(); }));
    // Let the watchdog's timer run out: a finished reply is left alone.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(quick->error(), QNetworkReply::NoError);
    EXPECT_EQ(quick->readAll(), QByteArray("ok"));
    EXPECT_EQ(quickTimeouts.count(), 0);
    delete quick;
}

TEST(HttpUtility, UserAgent) {
    QNetworkRequest request;
    HttpUtility::setUserAgent(request);
    EXPECT_EQ(request.rawHeader("User-Agent"), QByteArray("vycam_pc_v3"));
}
