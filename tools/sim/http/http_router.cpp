/*
 * Keeps routes and interceptors in registration order. dispatch first offers the request to each
 * interceptor, then looks for a route whose host pattern matches, and either calls that route's
 * handler or returns a 404.
 */
#include "sim/http/http_router.h"

#include "sim/http/host_set.h"

#include <utility>

namespace sim {

void HttpRouter::route(const QString& hostPattern, const QString& path, HttpHandler handler) {
    // Host patterns are lowered here. Paths keep their case and are compared as they are.
    routes_.append({hostPattern.toLower(), path, false, std::move(handler)});
}

void HttpRouter::routePrefix(const QString& hostPattern, const QString& prefix, HttpHandler handler) {
    routes_.append({hostPattern.toLower(), prefix, true, std::move(handler)});
}

void HttpRouter::addInterceptor(HttpInterceptor interceptor) {
    interceptors_.append(std::move(interceptor));
}

HttpResponse HttpRouter::dispatch(const HttpRequest& request, const HttpResponder& responder) const {
    for (const HttpInterceptor& intercept : interceptors_) {
        std::optional<HttpResponse> answer = intercept(request, responder);
        // The first interceptor that answers ends dispatch, so later interceptors and all routes
        // are skipped.
        if (answer) return *answer;
    }
    const Route* best = nullptr;
    for (const Route& r : routes_) {
        if (!HostSet::matches(r.hostPattern, request.host)) continue;
        if (!r.prefix) {
            if (r.path == request.path) {
                best = &r;
                // An exact match ends the scan at once and replaces any prefix chosen so far. Of
                // two exact routes, the earlier one wins.
                break;
            }
        } else if (request.path.startsWith(r.path) && (!best || r.path.size() > best->path.size())) {
            best = &r;
        }
    }
    if (!best) return HttpResponse::error(404, QStringLiteral("nothing is served at this path"));
    return best->handler(request, responder);
}

bool HttpRouter::servesHost(const QString& host) const {
    for (const Route& r : routes_)
        if (HostSet::matches(r.hostPattern, host)) return true;
    return false;
}

}  // namespace sim
