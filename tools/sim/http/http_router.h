#pragma once

#include "sim/http/http_request.h"
#include "sim/http/http_responder.h"
#include "sim/http/http_response.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace sim {

// Produces the answer to a request; return HttpResponse::defer() and keep the
// responder to answer later.
using HttpHandler = std::function<HttpResponse(const HttpRequest&, const HttpResponder&)>;

// Runs before the handlers (request counting, fault injection); an answer
// (deferred or not) ends the dispatch, std::nullopt passes the request on.
using HttpInterceptor = std::function<std::optional<HttpResponse>(const HttpRequest&, const HttpResponder&)>;

// Maps (host pattern, path) to handlers. An exact path wins over a prefix,
// a longer prefix over a shorter one, and among equals the first registered.
// Host patterns are those of HostSet ("*" for any host).
class HttpRouter {
public:
    void route(const QString& hostPattern, const QString& path, HttpHandler handler);
    void routePrefix(const QString& hostPattern, const QString& prefix, HttpHandler handler);
    void addInterceptor(HttpInterceptor interceptor);

    // Interceptors, then the best route; 404 when nothing matches.
    HttpResponse dispatch(const HttpRequest& request, const HttpResponder& responder) const;

    // Whether some route is registered for the host.
    bool servesHost(const QString& host) const;

private:
    struct Route {
        QString hostPattern;
        QString path;
        bool prefix = false;
        HttpHandler handler;
    };
    QList<Route> routes_;
    QList<HttpInterceptor> interceptors_;
};

}  // namespace sim
