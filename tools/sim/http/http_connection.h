#pragma once

#include "sim/http/http_request.h"
#include "sim/http/http_request_parser.h"
#include "sim/http/http_responder.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>

class QSslSocket;

namespace sim {

class HttpServer;
struct HttpResponse;

// One accepted connection: reads requests one after the other, answers them
// in order (a deferred answer holds back the requests behind it), keeps the
// connection open between requests unless either side asks to close, and in
// proxy mode turns into a TLS connection after CONNECT.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QSslSocket* socket, HttpServer* server);
    ~HttpConnection() override;

    // The request on its way to the handler, when one is outstanding.
    bool isWaiting() const { return waiting_ != 0; }

private:
    friend class HttpResponder;

    void answer(quint64 sequence, const HttpResponse& response);
    bool isWaitingFor(quint64 sequence) const { return sequence != 0 && sequence == waiting_ && !closing_; }

    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void processInput();
    void handle(HttpRequest request);
    void dispatch(HttpRequest request);
    void startTunnel(const HttpRequest& request);
    void reject(const HttpRequest& request, int status, const QString& detail, bool close);
    void send(const HttpRequest& request, const HttpResponse& response);
    void scheduleProcessing();

    QSslSocket* socket_;
    HttpServer* server_;
    HttpRequestParser parser_;
    QByteArray input_;
    bool tunnelled_ = false;
    QString tunnelHost_;
    quint64 lastSequence_ = 0;
    quint64 waiting_ = 0;  // sequence of the unanswered request, 0 when none
    HttpRequest waitingRequest_;
    bool closing_ = false;
    bool processing_ = false;
};

}  // namespace sim
