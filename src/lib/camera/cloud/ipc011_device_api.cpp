/*
 * Speaks to a gateway whose camera is addressed by MAC. getProperties posts get_camera_list and
 * reads the first camera. setPower first repeats that list request to learn the MAC and then posts
 * set_power with it. Each post draws a new id from nextId(), sent as a JSON number, and a nonzero
 * transport code is returned before any parsing. The static builders and parsers hold the wire
 * format; the private members only put the requests in order.
 */
#include "camera/cloud/ipc011_device_api.h"

#include <QJsonArray>

namespace {

// The request counter's text as the bare number the gateway expects.
QJsonValue numericId(const QString& id) {
    // Text that is not a decimal integer gives 0: "42" gives 42, "x" gives 0.
    return QJsonValue(id.toLongLong());
}

}  // namespace

IPC011DeviceAPI::IPC011DeviceAPI(const QString& did, QObject* parent) : AbstractDeviceAPI(did, parent) {}

QString IPC011DeviceAPI::propertyMethod() const {
    return QStringLiteral("get_camera_prop");
}

QByteArray IPC011DeviceAPI::cameraListBody(const QString& id) {
    return rpcBody(numericId(id), QStringLiteral("get_camera_list"), QJsonArray{0});
}

int IPC011DeviceAPI::parseCameraList(const QJsonObject& reply, CamPropSet* out, QString* mac) {
    const int code = reply.value(QLatin1String("code")).toInt(0);
    if (code != 0) {
        qCritical("get_camera_list failed, %d", code);
        return 2;
    }
    const QJsonArray cameras = reply.value(QLatin1String("result")).toArray();
    if (cameras.isEmpty()) return 2;
    const QJsonObject camera = cameras.at(0).toObject();
    // Any nonzero power reads as 1 and zero or a missing key as 2, the same 1/2 encoding
    // DeviceAPIV2 uses.
    out->power = camera.value(QLatin1String("power")).toInt() != 0 ? 1 : 2;
    // mac is optional; getProperties passes null because it needs only power.
    if (mac) *mac = camera.value(QLatin1String("mac")).toString();
    return 0;
}

QByteArray IPC011DeviceAPI::setPowerBody(const QString& id, const QString& mac, bool on) {
    return rpcBody(numericId(id), QStringLiteral("set_power"), QJsonArray{mac, on ? 1 : 0});
}

int IPC011DeviceAPI::parseSetPower(const QJsonObject& reply) {
    const QJsonArray result = reply.value(QLatin1String("result")).toArray();
    if (result.isEmpty()) return 2;
    const QString first = result.at(0).toString();
    // This parser expects upper-case "OK", while DeviceAPIV2 expects lower-case "ok".
    if (first != QLatin1String("OK")) {
        qCritical("set_power failed, %s", qUtf8Printable(first));
        return 2;
    }
    return 0;
}

int IPC011DeviceAPI::requestCameraList(CamPropSet* out, QString* mac) {
    QJsonObject reply;
    const int code = post(cameraListBody(nextId()), &reply);
    if (code != 0) return code;
    return parseCameraList(reply, out, mac);
}

int IPC011DeviceAPI::getProperties(CamPropSet* out) {
    return requestCameraList(out, nullptr);
}

int IPC011DeviceAPI::setPower(bool on) {
    CamPropSet current;
    QString mac;
    // The list request supplies mac; if it fails, set_power is never sent.
    int code = requestCameraList(&current, &mac);
    if (code != 0) return code;
    QJsonObject reply;
    code = post(setPowerBody(nextId(), mac, on), &reply);
    if (code != 0) return code;
    return parseSetPower(reply);
}

int IPC011DeviceAPI::wakeUp() {
    return setPower(true);
}

int IPC011DeviceAPI::sleep() {
    return setPower(false);
}
