/*
 * Blocking helpers that let tests drive Qt networking from one thread. waitUntil and spin run the
 * event loop in short slices, so sockets and replies make progress while the test waits. get and
 * post pass a manager's reply to waitFor, which waits for it, copies error, status, body and TLS
 * errors into a Fetched, and deletes the reply. RawClient writes arbitrary bytes over a loopback
 * TCP socket and collects what arrives in its buffer. takeResponse then cuts complete
 * Content-Length framed responses from that buffer, one at a time.
 */
#include "sim_test_helpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>

namespace simtest {

// Returns an empty array both when the file cannot be opened and when it is empty, so callers
// cannot tell the two apart.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // pred is checked once more after expiry, so a condition that became true during the last
        // event slice still counts as success.
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Each pass handles events for at most 20 ms, and the 1 ms sleep keeps the loop from
        // spinning hot when nothing is queued.
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms) {
    QDeadlineTimer deadline(ms);
    // There is no early exit: the loop always lasts the full ms, so a test can show that some
    // event never arrived.
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

namespace {
Fetched waitFor(QNetworkReply* reply) {
    Fetched f;
    // Connected before waiting so handshake errors raised during the wait are collected; the reply
    // is the context object, so the lambda is dropped when the reply is deleted, before f goes out
    // of scope.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&f](const QList<QSslError>& errors) { f.sslErrors += errors; });
    f.finished = waitUntil([reply] { return reply->isFinished(); });
    if (!f.finished) reply->abort();
    f.error = reply->error();
    // Stays 0 when no HTTP response came (for example after a TLS failure), because an invalid
    // attribute converts to 0.
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.body = reply->readAll();
    delete reply;
    return f;
}
}  // namespace

Fetched get(QNetworkAccessManager& manager, const QNetworkRequest& request) {
    return waitFor(manager.get(request));
}

Fetched post(QNetworkAccessManager& manager, const QNetworkRequest& request, const QByteArray& body) {
    return waitFor(manager.post(request, body));
}

QNetworkRequest requestTrusting(const QString& url, const QList<QSslCertificate>& cas) {
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replacing the default CA list means only the given certificates can anchor the server chain;
    // an empty list makes every handshake fail verification.
    tls.setCaCertificates(cas);
    request.setSslConfiguration(tls);
    return request;
}

QByteArray RawResponse::header(const QByteArray& name) const {
    // Lines are split on \n only, so each keeps its \r, which trimmed() strips; colon > 0 skips
    // lines starting with ':', and the first matching field wins.
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

bool takeResponse(QByteArray& buffer, RawResponse* out) {
    // Example: for "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiX", end is 34, the body needs 40
    // bytes, r.body is "hi", and "X" stays in buffer.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return false;
    RawResponse r;
    r.head = buffer.left(end);
    const QList<QByteArray> statusLine = r.head.left(r.head.indexOf("\r\n")).split(' ');
    // A status line with no space gives status 0.
    r.status = statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
    // A missing Content-Length reads as 0, so such a response is taken with an empty body.
    const int length = r.header("Content-Length").toInt();
    // On an incomplete response neither buffer nor out is changed.
    if (buffer.size() < end + 4 + length) return false;
    r.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    *out = r;
    return true;
}

bool RawClient::connectTo(quint16 port) {
    socket_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    return waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
}

void RawClient::send(const QByteArray& bytes) {
    // Only queues the bytes; they go out while a later wait runs the event loop.
    socket_.write(bytes);
}

RawResponse RawClient::read(int timeoutMs) {
    RawResponse r;
    waitUntil(
        [this, &r] {
            // Draining into buffer_ keeps bytes after the first response for the next read or
            // pending().
            buffer_ += socket_.readAll();
            return takeResponse(buffer_, &r) || socket_.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    // Bytes that arrived together with the close, or on timeout, get one last drain and parse.
    if (r.status == 0) {
        buffer_ += socket_.readAll();
        takeResponse(buffer_, &r);
    }
    return r;
}

bool RawClient::waitClosed(int timeoutMs) {
    return waitUntil(
        [this] {
            // Draining while waiting keeps data sent before the close available through pending().
            buffer_ += socket_.readAll();
            return socket_.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

}  // namespace simtest
