/*
 * Base of the per-model device API variants: holds the device id, builds the RPC address and the
 * signing path once at construction, and sends each RPC body through its own ULOHttpRequester. The
 * property read (rpc with no arguments) uses the variant's propertyMethod(); the second rpc
 * overload sends one text parameter. Both use the device id as the RPC "id"; nextId() gives
 * process-wide ids for callers that want their own.
 */
#include "camera/cloud/abstract_device_api.h"

#include "camera/cloud/cloud_endpoint.h"
#include "camera/cloud/ulo_http_requester.h"

#include <QJsonDocument>
#include <QUrl>

#include <atomic>

namespace {
// Atomic, so device APIs on different threads never get the same id; the first nextId() gives "1".
std::atomic<qint64> g_requestId{1};
}

AbstractDeviceAPI::AbstractDeviceAPI(const QString& did, QObject* parent)
    : QObject(parent),
      did_(did),
      api_base_(CloudEndpoint::apiBaseUrl()),
      // In the address the device id is percent-encoded so that it stays one
      // path segment; the signature covers the path with the id as it is,
      // which is what the cloud computes after decoding the address.
      rpc_url_(QStringLiteral("%1%2/%3").arg(api_base_, QStringLiteral("/home/rpc"),
                                             QString::fromLatin1(QUrl::toPercentEncoding(did)))),
      rpc_path_(QStringLiteral("%1/%2").arg(QStringLiteral("/home/rpc"), did)),
      requester_(new ULOHttpRequester(this)) {}

AbstractDeviceAPI::~AbstractDeviceAPI() = default;

QString AbstractDeviceAPI::nextId() {
    return QString::number(g_requestId.fetch_add(1));
}

QByteArray AbstractDeviceAPI::rpcBody(const QJsonValue& id, const QString& method, const QJsonArray& params) {
    QJsonObject body;
    body.insert(QStringLiteral("id"), id);
    body.insert(QStringLiteral("method"), method);
    body.insert(QStringLiteral("params"), params);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

qint32 AbstractDeviceAPI::onOffState(const QString& text) {
    if (text == QLatin1String("on")) return 1;
    if (text == QLatin1String("off")) return 2;
    return 0;
}

// The reply is copied out whatever the code is, so a failed call may still fill it; a null reply
// pointer discards it.
int AbstractDeviceAPI::post(const QByteArray& body, QJsonObject* reply) {
    QJsonObject out;
    const int code = requester_->post(rpc_url_, rpc_path_, body, out);
    if (reply) *reply = out;
    return code;
}

int AbstractDeviceAPI::rpc(QJsonObject* reply) {
    return post(rpcBody(did_, propertyMethod(), QJsonArray()), reply);
}

int AbstractDeviceAPI::rpc(const QString& method, const QString& param, QJsonObject* reply) {
    return post(rpcBody(did_, method, QJsonArray{param}), reply);
}
