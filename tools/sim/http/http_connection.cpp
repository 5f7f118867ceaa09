/*
 * Drives one client socket. Incoming bytes gather in input_ and go to the parser, and each
 * complete request is checked against the server's hosts and mode before it reaches the router.
 * Only one request is outstanding at a time. An HttpResponder carries that request's sequence
 * number, so isWaitingFor drops a late or repeated answer. In proxy mode, a CONNECT to a served
 * host on port 443 switches the same socket to server-side TLS with a fresh parser, and from then
 * on only that host is served.
 */
#include "sim/http/http_connection.h"

#include "sim/http/http_response.h"
#include "sim/http/http_router.h"
#include "sim/http/http_server.h"

#include <QSslSocket>

#include <utility>

namespace sim {

namespace {
// Unparsed input a connection may hold: a full request plus some slack for
// pipelined ones. More than that and the client is not playing fair.
qint64 inputCap(const HttpRequestParser::Limits& limits) {
    // With the default limits this is 16 KiB + 1 MiB + 64 KiB = 1,130,496 bytes.
    return qint64(limits.maxHeaderBytes) + limits.maxBodyBytes + 64 * 1024;
}
}  // namespace

HttpConnection::HttpConnection(QSslSocket* socket, HttpServer* server)
    : QObject(server), socket_(socket), server_(server), parser_(server->limits()) {
    // Reparenting the socket means deleting the connection also deletes the socket.
    socket_->setParent(this);
    connect(socket_, &QSslSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket_, &QSslSocket::disconnected, this, &QObject::deleteLater);
    connect(socket_, &QSslSocket::errorOccurred, this, &HttpConnection::onSocketError);
}

HttpConnection::~HttpConnection() {
    // Closing here (not in the socket's own destructor) keeps the signals of a
    // half-destroyed connection from reaching this object.
    socket_->disconnect(this);
    socket_->abort();
}

void HttpConnection::onReadyRead() {
    input_ += socket_->readAll();
    // The cap applies to everything still unparsed, including pipelined requests held back while
    // an answer is outstanding.
    if (input_.size() > inputCap(parser_.limits())) {
        server_->notifyEvent(QStringLiteral("closing a connection from %1 that sends more than it may")
                                 .arg(socket_->peerAddress().toString()));
        // closing_ is set first so that a later answer() or processInput() does not write to the
        // aborted socket before deletion.
        closing_ = true;
        socket_->abort();
        deleteLater();
        return;
    }
    processInput();
}

void HttpConnection::onSocketError(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // disconnected() follows
    if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError) {
        server_->notifyEvent(QStringLiteral("TLS handshake with %1%2 failed: %3")
                                 .arg(socket_->peerAddress().toString(),
                                      tunnelHost_.isEmpty() ? QString() : QStringLiteral(" for ") + tunnelHost_,
                                      socket_->errorString()));
    }
    // After a non-fatal error the socket may still be connected, and the connection stays. Any
    // other state ends it.
    if (socket_->state() != QAbstractSocket::ConnectedState) deleteLater();
}

void HttpConnection::scheduleProcessing() {
    // A queued call resumes parsing from the event loop instead of inside answer(), which may run
    // deep in a handler's call stack.
    QMetaObject::invokeMethod(this, &HttpConnection::processInput, Qt::QueuedConnection);
}

void HttpConnection::processInput() {
    // dispatch() can answer synchronously, which calls answer() from inside this loop. The flag
    // stops a nested run, and the outer loop continues.
    if (processing_) return;
    processing_ = true;
    // While waiting_ is set, pipelined requests stay unparsed in input_ until the deferred answer
    // arrives.
    while (!closing_ && waiting_ == 0) {
        const HttpRequestParser::Result result = parser_.parse(input_);
        if (result == HttpRequestParser::Result::NeedMore) break;
        if (result == HttpRequestParser::Result::Error) {
            // After an error the parser keeps returning Error, so the loop must stop. The
            // rejection closes the connection.
            reject(HttpRequest(), parser_.errorStatus(), parser_.errorText(), true);
            break;
        }
        handle(parser_.takeRequest());
    }
    processing_ = false;
}

void HttpConnection::handle(HttpRequest request) {
    request.secure = socket_->isEncrypted();
    request.peer = socket_->peerAddress();
    const HostSet& hosts = server_->hosts();
    // An empty host set serves every host.
    const bool served = hosts.isEmpty() || hosts.contains(request.host);

    if (server_->mode() == HttpServer::Mode::Proxy && !tunnelled_) {
        switch (request.form) {
            case HttpRequest::TargetForm::Authority:
                if (!served || request.port != 443) {
                    reject(request, 403, QStringLiteral("this proxy only opens the simulated hosts, on port 443"),
                           true);
                    return;
                }
                startTunnel(request);
                return;
            case HttpRequest::TargetForm::Absolute:
                // A port of -1 means the URI named no port, which counts as port 80.
                if (request.scheme != "http" || !served || (request.port != -1 && request.port != 80)) {
                    reject(request, 403, QStringLiteral("this proxy only serves http:// URIs of the simulated hosts"),
                           false);
                    return;
                }
                dispatch(std::move(request));
                return;
            default:
                reject(request, 400, QStringLiteral("a proxy request needs CONNECT or an absolute http:// URI"), true);
                return;
        }
    }

    if (request.form == HttpRequest::TargetForm::Authority) {
        reject(request, 405, QStringLiteral("CONNECT is answered by the proxy port only"), true);
        return;
    }
    // Inside a tunnel only the CONNECT host is served. The parser lower-cases both names, so a
    // plain comparison is enough.
    if (tunnelled_ ? request.host != tunnelHost_ : !served) {
        reject(request, 421, QStringLiteral("this connection does not serve host ") + request.host, false);
        return;
    }
    dispatch(std::move(request));
}

void HttpConnection::dispatch(HttpRequest request) {
    const quint64 sequence = ++lastSequence_;
    // waiting_ is set before the router runs, so a handler that answers through its responder at
    // once already passes isWaitingFor.
    waiting_ = sequence;
    waitingRequest_ = request;
    const HttpRouter* router = server_->router();
    const HttpResponse response =
        router ? router->dispatch(request, HttpResponder(this, sequence)) : HttpResponse::error(404);
    // A deferred response leaves waiting_ set, and the answer comes later through
    // HttpResponder::send.
    if (!response.deferred) answer(sequence, response);
}

void HttpConnection::answer(quint64 sequence, const HttpResponse& response) {
    // Ignores answers to an older sequence, a second answer to the same request, and any answer
    // after closing began.
    if (!isWaitingFor(sequence)) return;
    waiting_ = 0;
    const HttpRequest request = std::move(waitingRequest_);
    waitingRequest_ = HttpRequest();
    send(request, response);
    // Inside processInput the running loop picks up the remaining input itself. Otherwise a queued
    // pass restarts it.
    if (!closing_ && !processing_ && !input_.isEmpty()) scheduleProcessing();
}

void HttpConnection::startTunnel(const HttpRequest& request) {
    // Bytes sent after CONNECT but before the 200 would be taken as TLS handshake data, so the
    // request is refused.
    if (!input_.isEmpty()) {
        reject(request, 400, QStringLiteral("bytes sent before the tunnel was open"), true);
        return;
    }
    socket_->write("HTTP/1.1 200 Connection established\r\n\r\n");
    server_->notifyServed(request, 200);
    tunnelled_ = true;
    tunnelHost_ = request.host;
    // The tunnel starts a new request stream, so no state from the CONNECT request may carry over.
    parser_ = HttpRequestParser(server_->limits());
    socket_->startServerEncryption();
}

void HttpConnection::reject(const HttpRequest& request, int status, const QString& detail, bool close) {
    HttpResponse response = HttpResponse::error(status, detail);
    response.closeConnection = close;
    send(request, response);
}

void HttpConnection::send(const HttpRequest& request, const HttpResponse& response) {
    // Once closing_ is set, every later response also closes, even when the request asked to keep
    // the connection open.
    const bool keepAlive = !closing_ && !response.closeConnection && request.keepAlive();
    // The second argument is false for HEAD requests.
    socket_->write(response.serialize(keepAlive, !request.isHead()));
    server_->notifyServed(request, response.status);
    if (!keepAlive) {
        closing_ = true;
        // disconnectFromHost closes only after written data is flushed. The disconnected signal
        // that follows deletes the connection.
        socket_->disconnectFromHost();
    }
}

HttpResponder::HttpResponder(HttpConnection* connection, quint64 sequence)
    : connection_(connection), sequence_(sequence) {}

void HttpResponder::send(const HttpResponse& response) const {
    // Without a connection the answer is ignored.
    if (connection_) connection_->answer(sequence_, response);
}

bool HttpResponder::isPending() const {
    return connection_ && connection_->isWaitingFor(sequence_);
}

}  // namespace sim
