#pragma once

#include "sim/http/http_router.h"
#include "sim/http/http_server.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace sim {

// The control interface for tests and demos: plain HTTP on a port of its
// own, one command per path "/control/<name>". A POST carries its arguments
// as a JSON object (an empty body counts as {}); a GET takes them from the
// query. Every answer is a JSON object with "ok" (and "error" when false).
// Other parts of the simulator add their commands with addCommand().
class ControlServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QJsonObject body;  // "ok" is added
        static Reply ok(const QJsonObject& body = {}) { return {200, body}; }
        static Reply error(int status, const QString& message);
    };
    using Command = std::function<Reply(const QJsonObject& arguments)>;

    explicit ControlServer(QObject* parent = nullptr);

    // method: "GET" or "POST"; summary: one line for "GET /control/commands".
    void addCommand(const QByteArray& method, const QString& name, const QString& summary, Command command);

    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const { return server_->serverPort(); }
    // "http://127.0.0.1:<port>"
    QString url() const;
    HttpServer* server() const { return server_; }

private:
    HttpResponse handle(const HttpRequest& request) const;

    struct Entry {
        QByteArray method;
        QString name;
        QString summary;
        Command command;
    };
    HttpRouter router_;
    HttpServer* server_;
    QList<Entry> commands_;
};

}  // namespace sim
