/*
 * An HTTP control endpoint with a single prefix route that sends every path under /control/ to
 * handle(). handle() looks up the command by the rest of the path and by method, gathers the
 * arguments from a JSON body or from the query, and wraps the command's Reply as a JSON object
 * with an "ok" flag. Commands live in a list in the order they were added, and the constructor
 * registers "commands", which lists them all.
 */
#include "sim/control_server.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace sim {

namespace {
const QString kPrefix = QStringLiteral("/control/");
}

ControlServer::Reply ControlServer::Reply::error(int status, const QString& message) {
    return {status, QJsonObject{{QStringLiteral("error"), message}}};
}

ControlServer::ControlServer(QObject* parent)
    : QObject(parent), server_(new HttpServer(HttpServer::Mode::Plain, &router_, this)) {
    router_.routePrefix(QStringLiteral("*"), kPrefix,
                        [this](const HttpRequest& request, const HttpResponder&) { return handle(request); });
    addCommand("GET", QStringLiteral("commands"), QStringLiteral("lists the commands"), [this](const QJsonObject&) {
        QJsonArray list;
        for (const Entry& e : commands_)
            list.append(QJsonObject{{QStringLiteral("method"), QString::fromLatin1(e.method)},
                                    {QStringLiteral("path"), kPrefix + e.name},
                                    {QStringLiteral("summary"), e.summary}});
        return Reply::ok({{QStringLiteral("commands"), list}});
    });
}

void ControlServer::addCommand(const QByteArray& method, const QString& name, const QString& summary, Command command) {
    // Names are not checked for duplicates, and handle() runs the last added entry whose name and
    // method both match.
    commands_.append({method, name, summary, std::move(command)});
}

bool ControlServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (server_->listen(address, port)) return true;
    if (error) *error = QStringLiteral("control port: ") + server_->errorString();
    return false;
}

QString ControlServer::url() const {
    const QHostAddress address = server_->serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

HttpResponse ControlServer::handle(const HttpRequest& request) const {
    auto answer = [](const Reply& reply) {
        QJsonObject body = reply.body;
        // Any status below 400 counts as success, and the insert overwrites any "ok" the command
        // put in its own body.
        body.insert(QStringLiteral("ok"), reply.status < 400);
        return HttpResponse::json(body, reply.status);
    };
    // The command name is the path after the prefix, e.g. "/control/commands" gives "commands".
    const QString name = request.path.mid(kPrefix.size());
    const Entry* found = nullptr;
    bool nameKnown = false;
    for (const Entry& e : commands_) {
        if (e.name != name) continue;
        nameKnown = true;
        // A GET command also answers HEAD. A name registered only under other methods gets 405
        // rather than 404.
        if (e.method == request.method || (e.method == "GET" && request.method == "HEAD")) found = &e;
    }
    if (!nameKnown)
        return answer(Reply::error(404, QStringLiteral("unknown command; GET /control/commands lists them")));
    if (!found) return answer(Reply::error(405, QStringLiteral("wrong method for this command")));

    QJsonObject arguments;
    if (request.method == "POST") {
        // An empty or whitespace-only POST body gives empty arguments rather than a parse error.
        if (!request.body.trimmed().isEmpty()) {
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(request.body, &err);
            if (err.error != QJsonParseError::NoError || !doc.isObject())
                return answer(Reply::error(400, QStringLiteral("the body must be a JSON object")));
            arguments = doc.object();
        }
    } else {
        // For non-POST requests a repeated query key keeps its last value, since insert()
        // overwrites.
        for (const auto& item : request.queryItems) arguments.insert(item.first, item.second);
    }
    return answer(found->command(arguments));
}

}  // namespace sim
