#pragma once

#include "camera/cloud/blocking_http_call.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// Blocking signed POST to the IoT cloud API, used by the device API classes
// from a camera client's worker thread. The calling thread waits without
// running its event loop, so no other request of the caller starts meanwhile.
//
// Result codes: 0 success, 1 network or HTTP error, 2 reply empty, not JSON
// or not an object, 3 time-out.
class ULOHttpRequester : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;

    explicit ULOHttpRequester(QObject* parent = nullptr);
    ~ULOHttpRequester() override;

    // Posts the JSON text `data` to url, signed over the API path `uri`;
    // `out` receives the reply object.
    int post(const QString& url, const QString& uri, const QByteArray& data, QJsonObject& out);

    // How long post() waits for a reply before aborting it.
    void setTimeoutMs(int timeoutMs) { timeoutMs_ = timeoutMs; }
    int timeoutMs() const { return timeoutMs_; }

private:
    int timeoutMs_ = BlockingHttpCall::defaultTimeoutMs().load();
};
