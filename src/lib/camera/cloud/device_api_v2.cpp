/*
 * Builds and parses the get_devicestatus and set_sysstatus RPC bodies for one device. Each public
 * call posts a body from a static builder through the base class post() and, on transport success,
 * passes the reply to the matching static parser. wakeUp and sleep share setSysStatus, which sends
 * "normal" or "sleep".
 */
#include "camera/cloud/device_api_v2.h"

#include <QJsonArray>

DeviceAPIV2::DeviceAPIV2(const QString& did, QObject* parent) : AbstractDeviceAPI(did, parent) {}

QString DeviceAPIV2::propertyMethod() const {
    return QStringLiteral("get_devicestatus");
}

QByteArray DeviceAPIV2::getDeviceStatusBody(const QString& did) {
    return rpcBody(did, QStringLiteral("get_devicestatus"), QJsonArray());
}

int DeviceAPIV2::parseDeviceStatus(const QJsonObject& reply, CamPropSet* out) {
    // max_client is cleared before the loop, so it is reset even when no entry carries a status;
    // in that case power keeps whatever value it had.
    out->max_client = false;
    for (const QJsonValue& entry : reply.value(QLatin1String("result")).toArray()) {
        const QJsonObject status = entry.toObject();
        if (!status.contains(QLatin1String("sysstatus"))) continue;
        // Only the first entry that has sysstatus counts: "sleep" gives power 2, any other text
        // gives 1, and then the loop stops.
        out->power = status.value(QLatin1String("sysstatus")).toString() == QLatin1String("sleep") ? 2 : 1;
        break;
    }
    return 0;
}

QByteArray DeviceAPIV2::setSysStatusBody(const QString& did, bool awake) {
    return rpcBody(did, QStringLiteral("set_sysstatus"),
                   QJsonArray{awake ? QStringLiteral("normal") : QStringLiteral("sleep")});
}

int DeviceAPIV2::parseSetSysStatus(const QJsonObject& reply) {
    // A missing code reads as 0, so a reply without a code goes on to the result check.
    const int code = reply.value(QLatin1String("code")).toInt(0);
    if (code != 0) {
        qCritical("wakeup failed, %d", code);
        return 2;
    }
    const QString first = reply.value(QLatin1String("result")).toArray().at(0).toString();
    // The first result element must be exactly "ok", compared case-sensitively.
    if (first != QLatin1String("ok")) {
        qCritical("wakeup failed, %s", qUtf8Printable(first));
        return 2;
    }
    return 0;
}

int DeviceAPIV2::getProperties(CamPropSet* out) {
    QJsonObject reply;
    const int code = post(getDeviceStatusBody(did_), &reply);
    if (code != 0) return code;
    return parseDeviceStatus(reply, out);
}

int DeviceAPIV2::setSysStatus(bool awake) {
    QJsonObject reply;
    const int code = post(setSysStatusBody(did_, awake), &reply);
    if (code != 0) return code;
    return parseSetSysStatus(reply);
}

int DeviceAPIV2::wakeUp() {
    return setSysStatus(true);
}

int DeviceAPIV2::sleep() {
    return setSysStatus(false);
}
