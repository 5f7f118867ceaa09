#pragma once

#include <QPointer>
#include <QtGlobal>

namespace sim {

class HttpConnection;
struct HttpResponse;

// Answers one request later (a handler that returned HttpResponse::defer()
// keeps a copy). Sending does nothing once the request has been answered or
// its connection has gone, so a copy may be kept as long as wanted.
class HttpResponder {
public:
    HttpResponder() = default;

    void send(const HttpResponse& response) const;
    // The connection is still there and waiting for this answer.
    bool isPending() const;

private:
    friend class HttpConnection;
    HttpResponder(HttpConnection* connection, quint64 sequence);

    QPointer<HttpConnection> connection_;
    quint64 sequence_ = 0;
};

}  // namespace sim
