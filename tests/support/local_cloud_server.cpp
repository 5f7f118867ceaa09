/*
 * Serves each connection on the thread that owns the server. onNewConnection hooks every accepted
 * socket to onReadyRead. onReadyRead gathers bytes per socket in buffers_ until the head and the
 * Content-Length body are complete, then parses and decodes the request, records it, and answers
 * as the mode says. Mode, raw reply, handler and the request log sit under mutex_ so a test on
 * another thread can change or read them; buffers_ is used only from socket slots, outside the
 * lock.
 */
#include "support/local_cloud_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

LocalCloudServer::LocalCloudServer(const QByteArray& ssecurityRaw, QObject* parent)
    : QObject(parent), ssecurity_(ssecurityRaw) {
    // Until setHandler is called, every decoded Encrypted request gets code 0 with an empty
    // result.
    handler_ = [](const ReceivedRequest&) {
        return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("result"), QJsonObject()}};
    };
    connect(&server_, &QTcpServer::newConnection, this, &LocalCloudServer::onNewConnection);
}

LocalCloudServer::~LocalCloudServer() {
    // Open sockets die with the server; they must not call back into a half-destroyed object.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->disconnect(this);
}

void LocalCloudServer::setMode(Mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}

void LocalCloudServer::setRawReply(const QByteArray& raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    rawReply_ = raw;
}

void LocalCloudServer::setHandler(std::function<QJsonObject(const ReceivedRequest&)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

QList<ReceivedRequest> LocalCloudServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Port 0 lets the system pick a free port; baseUrl reads it back, so its address is meaningful
// only after start succeeds.
bool LocalCloudServer::start() {
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString LocalCloudServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/app").arg(server_.serverPort());
}

// Binds a free port and releases it at once, so a connection to it is refused unless something
// else takes the port in between.
quint16 LocalCloudServer::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LocalCloudServer::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Both lambdas use this as their context object, so the destructor's disconnect(this) cuts
        // them from sockets that outlive it.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalCloudServer::onReadyRead(QTcpSocket* socket) {
    // operator[] creates an empty buffer on a socket's first chunk; it then grows over several
    // readyRead calls until a whole request is in.
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;

    ReceivedRequest request;
    // Lines are split on '\n' and trimmed, so the '\r' before each is dropped; header names are
    // lower-cased so lookups need not match the client's case.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int k = 1; k < lines.size(); ++k) {
        const int colon = lines[k].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[k].left(colon).trimmed().toLower(), lines[k].mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0, a request without a body. Example: a head ending at
    // byte 100 with length 20 waits until the buffer holds 124 bytes.
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() < headEnd + 4 + length) return;
    const QByteArray body = buffer.mid(headEnd + 4, length);
    buffer.clear();

    // The signature covers the decoded command path, without the "/app"
    // prefix of the base.
    const QString uri = QUrl::fromPercentEncoding(request.path.mid(4));
    request.decoded = TestCodec::decodeRequest(body, uri, ssecurity_);
    request.params = QJsonDocument::fromJson(request.decoded.data).object();
    // Copies are taken under the lock so the handler runs unlocked, while a test may call the
    // setters from another thread.
    Mode mode;
    QByteArray rawReply;
    std::function<QJsonObject(const ReceivedRequest&)> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.append(request);
        mode = mode_;
        rawReply = rawReply_;
        handler = handler_;
    }

    // Only Encrypted looks at the decode result; the other modes answer even an undecodable
    // request, and Silent leaves the socket open with no reply.
    switch (mode) {
        case Mode::Silent: return;
        case Mode::HttpError: answer(socket, "HTTP/1.1 500 Internal Server Error", "oops"); return;
        case Mode::Plain: answer(socket, "HTTP/1.1 200 OK", rawReply); return;
        case Mode::EncryptedRaw:
            answer(socket, "HTTP/1.1 200 OK", TestCodec::encodeReply(rawReply, ssecurity_, request.decoded.nonce));
            return;
        case Mode::Encrypted: break;
    }
    if (!request.decoded.ok) {
        answer(socket, "HTTP/1.1 400 Bad Request", request.decoded.error.toUtf8());
        return;
    }
    // The handler's object, as compact JSON, is encrypted with the nonce of the request it
    // answers.
    const QByteArray json = QJsonDocument(handler(request)).toJson(QJsonDocument::Compact);
    answer(socket, "HTTP/1.1 200 OK", TestCodec::encodeReply(json, ssecurity_, request.decoded.nonce));
}

// Connection: close plus disconnectFromHost make each connection carry one exchange; Qt writes
// pending data before it closes.
void LocalCloudServer::answer(QTcpSocket* socket, const QByteArray& head, const QByteArray& body) {
    socket->write(head + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}
