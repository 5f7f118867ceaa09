#pragma once

#include "sim/http/http_request.h"
#include "sim/http/http_response.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace sim {

// Faults set through the control interface, per host and path, applied
// before the request reaches its handler:
//   hang       never answer (the connection stays open until the client
//              gives up or the simulator stops);
//   status     answer with an HTTP error status (400..599);
//   garbage    200 with a body that is not JSON;
//   non_object 200 with a JSON body that is not an object.
// A fault without a path covers every path of the host; one with a path
// wins over it. With a count the fault serves that many requests, then
// clears itself.
class FaultInjector {
public:
    enum class Mode { Hang, Status, Garbage, NonObject };

    struct Fault {
        QString host;  // host name or pattern ("*.api.io.vevodu.test")
        QString path;  // empty: every path
        Mode mode = Mode::Status;
        int status = 503;
        int remaining = 0;  // requests left, 0 for no limit
        int hits = 0;
    };

    static constexpr const char* kGarbageBody = "<html><body>upstream error</body></html>";
    static constexpr const char* kNonObjectBody = "[\"not\",\"an\",\"object\"]";

    // Applies a "fault" control command: {"host", "path", "mode", "status",
    // "count"}; mode "clear" removes the host's fault for the path, or every
    // fault when no host is given. False with a reason when it is invalid.
    bool apply(const QJsonObject& command, QString* error);

    void set(const Fault& fault);
    int clear(const QString& host, const QString& path);
    void clearAll() { faults_.clear(); }

    // The fault's answer for the request, or nothing when none applies.
    std::optional<HttpResponse> intercept(const HttpRequest& request);

    const QList<Fault>& faults() const { return faults_; }
    QJsonArray toJson() const;

    static QString modeName(Mode mode);

private:
    QList<Fault> faults_;
};

}  // namespace sim
