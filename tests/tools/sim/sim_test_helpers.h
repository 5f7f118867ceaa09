#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QTcpSocket>

#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace simtest {

// Generous: the tests run on a loaded two-core machine, under sanitizers too.
constexpr int kDeadlineMs = 30000;

QByteArray readFile(const QString& path);

// Runs the event loop until pred() holds or the deadline passes.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = kDeadlineMs);
// Runs the event loop for a while (to show that something does NOT happen).
void spin(int ms);

struct Fetched {
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QSslError> sslErrors;
};

// A request through the manager, waited for.
Fetched get(QNetworkAccessManager& manager, const QNetworkRequest& request);
Fetched post(QNetworkAccessManager& manager, const QNetworkRequest& request, const QByteArray& body);

// A request that trusts only the given CA.
QNetworkRequest requestTrusting(const QString& url, const QList<QSslCertificate>& cas);

struct RawResponse {
    int status = 0;
    QByteArray head;  // status line and header fields
    QByteArray body;
    QByteArray header(const QByteArray& name) const;
};

// A plain TCP client that writes raw bytes and reads HTTP responses one by
// one (Content-Length framed), for what a well-behaved client never sends.
class RawClient {
public:
    bool connectTo(quint16 port);
    void send(const QByteArray& bytes);
    // The next response; status 0 when none came before the deadline.
    RawResponse read(int timeoutMs = kDeadlineMs);
    // Waits until the server closed the connection.
    bool waitClosed(int timeoutMs = kDeadlineMs);
    QByteArray pending() const { return buffer_; }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
};

// Splits one response off the front of buffer; false when incomplete.
bool takeResponse(QByteArray& buffer, RawResponse* out);

}  // namespace simtest
