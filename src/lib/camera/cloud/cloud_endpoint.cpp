/*
 * Returns the IoT API base address: a test override under a mutex when it is not empty, otherwise
 * the client configuration's.
 */
#include "camera/cloud/cloud_endpoint.h"

#include "utils/client_config.h"

#include <QMutex>
#include <QMutexLocker>

namespace CloudEndpoint {
namespace {

QMutex& overrideMutex() {
    static QMutex m;
    return m;
}

QString& overrideUrl() {
    static QString url;
    return url;
}

}  // namespace

QString apiBaseUrl() {
    {
        QMutexLocker lock(&overrideMutex());
        // The lock covers only the override; the configured address is read after it is released.
        if (!overrideUrl().isEmpty()) return overrideUrl();
    }
    return ClientConfig::instance().apiBaseUrl();
}

void setApiBaseUrlForTest(const QString& baseUrl) {
    QMutexLocker lock(&overrideMutex());
    overrideUrl() = baseUrl;
}

}  // namespace CloudEndpoint
