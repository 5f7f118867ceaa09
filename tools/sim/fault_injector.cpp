/*
 * Holds faults in an ordered list and answers for them before routing. apply() validates a control
 * command and then either clears faults or sets one, and set() replaces any fault with the same
 * host and path. intercept() picks the fault for a request, counts the hit and builds its
 * response. Hosts are stored lower-case and compared without regard to case, so "API.x" and
 * "api.x" name the same fault.
 */
#include "sim/fault_injector.h"

#include "sim/http/host_set.h"

namespace sim {

namespace {

bool parseMode(const QString& text, FaultInjector::Mode* mode) {
    if (text == QLatin1String("hang"))
        *mode = FaultInjector::Mode::Hang;
    else if (text == QLatin1String("status"))
        *mode = FaultInjector::Mode::Status;
    else if (text == QLatin1String("garbage"))
        *mode = FaultInjector::Mode::Garbage;
    else if (text == QLatin1String("non_object"))
        *mode = FaultInjector::Mode::NonObject;
    else
        return false;
    return true;
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// These names are the strings parseMode() accepts, so a mode in toJson() output can be passed back
// to apply().
QString FaultInjector::modeName(Mode mode) {
    switch (mode) {
        case Mode::Hang: return QStringLiteral("hang");
        case Mode::Status: return QStringLiteral("status");
        case Mode::Garbage: return QStringLiteral("garbage");
        case Mode::NonObject: return QStringLiteral("non_object");
    }
    return {};
}

bool FaultInjector::apply(const QJsonObject& command, QString* error) {
    const QJsonValue host = command.value(QLatin1String("host"));
    const QJsonValue path = command.value(QLatin1String("path"));
    const QJsonValue mode = command.value(QLatin1String("mode"));
    // All arguments are checked before the mode is acted on, so even "clear" rejects a malformed
    // host or path.
    if (!mode.isString())
        return fail(error, QStringLiteral("\"mode\" must be hang, status, garbage, non_object or clear"));
    if (!host.isUndefined() && (!host.isString() || host.toString().isEmpty()))
        return fail(error, QStringLiteral("\"host\" must be a host name"));
    if (!path.isUndefined() && (!path.isString() || !path.toString().startsWith(QLatin1Char('/'))))
        return fail(error, QStringLiteral("\"path\" must start with '/'"));

    if (mode.toString() == QLatin1String("clear")) {
        if (host.isUndefined()) {
            // With no host, "clear" removes every fault; a path without a host is refused rather
            // than ignored.
            if (!path.isUndefined()) return fail(error, QStringLiteral("\"path\" needs a \"host\""));
            clearAll();
        } else {
            // A missing path reads as the empty string, so this clears only the host-wide fault
            // and leaves that host's per-path faults.
            clear(host.toString(), path.toString());
        }
        return true;
    }

    Fault fault;
    if (!parseMode(mode.toString(), &fault.mode))
        return fail(error, QStringLiteral("\"mode\" must be hang, status, garbage, non_object or clear"));
    if (host.isUndefined()) return fail(error, QStringLiteral("\"host\" is required"));
    fault.host = host.toString().toLower();
    fault.path = path.toString();
    if (fault.mode == Mode::Status) {
        const QJsonValue status = command.value(QLatin1String("status"));
        // The status must be an integral number within range: 503 passes, while 503.5 fails
        // because it differs from its integer reading.
        if (!status.isDouble() || status.toDouble() != double(status.toInt()) || status.toInt() < 400 ||
            status.toInt() > 599)
            return fail(error, QStringLiteral("\"status\" must be an HTTP error status, 400 to 599"));
        fault.status = status.toInt();
    }
    const QJsonValue count = command.value(QLatin1String("count"));
    if (!count.isUndefined()) {
        // No count, or count 0, means the fault never expires; count 1 serves one request and then
        // removes the fault.
        if (!count.isDouble() || count.toDouble() != double(count.toInt()) || count.toInt() < 0)
            return fail(error, QStringLiteral("\"count\" must be a whole number, 0 for no limit"));
        fault.remaining = count.toInt();
    }
    set(fault);
    return true;
}

void FaultInjector::set(const Fault& fault) {
    // Clearing first keeps at most one fault per host and path, and the new fault goes to the end
    // of the list.
    clear(fault.host, fault.path);
    faults_.append(fault);
}

int FaultInjector::clear(const QString& host, const QString& path) {
    int removed = 0;
    // The loop walks backwards so that removeAt() shifts only entries already visited.
    for (int i = faults_.size() - 1; i >= 0; --i) {
        if (faults_.at(i).host.compare(host, Qt::CaseInsensitive) == 0 && faults_.at(i).path == path) {
            faults_.removeAt(i);
            ++removed;
        }
    }
    return removed;
}

std::optional<HttpResponse> FaultInjector::intercept(const HttpRequest& request) {
    int match = -1;
    // An exact path match wins at once; otherwise the first matching host-wide fault is used. E.g.
    // with [api.x host-wide, api.x "/a"], "/a" gets the second fault and "/b" the first.
    for (int i = 0; i < faults_.size(); ++i) {
        const Fault& f = faults_.at(i);
        if (!HostSet::matches(f.host, request.host)) continue;
        if (f.path == request.path) {
            match = i;
            break;
        }
        if (f.path.isEmpty() && match < 0) match = i;
    }
    if (match < 0) return std::nullopt;

    Fault& fault = faults_[match];
    ++fault.hits;
    HttpResponse response;
    switch (fault.mode) {
        case Mode::Hang: response = HttpResponse::defer(); break;
        case Mode::Status:
            response = HttpResponse::error(fault.status, QStringLiteral("fault set through the control interface"));
            break;
        // The JSON content type is kept, so a client must detect the bad body itself.
        case Mode::Garbage: response = HttpResponse(200, QByteArray(kGarbageBody), "application/json"); break;
        case Mode::NonObject: response = HttpResponse(200, QByteArray(kNonObjectBody), "application/json"); break;
    }
    // A fault with remaining 0 never counts down. With 2, the first hit leaves 1 and the second
    // removes the fault after building this response.
    if (fault.remaining > 0 && --fault.remaining == 0) faults_.removeAt(match);
    return response;
}

QJsonArray FaultInjector::toJson() const {
    QJsonArray list;
    for (const Fault& f : faults_) {
        QJsonObject o{{QStringLiteral("host"), f.host},
                      {QStringLiteral("mode"), modeName(f.mode)},
                      {QStringLiteral("count"), f.remaining},
                      {QStringLiteral("hits"), f.hits}};
        // Host-wide faults omit "path", and "status" appears only for status faults.
        if (!f.path.isEmpty()) o.insert(QStringLiteral("path"), f.path);
        if (f.mode == Mode::Status) o.insert(QStringLiteral("status"), f.status);
        list.append(o);
    }
    return list;
}

}  // namespace sim
