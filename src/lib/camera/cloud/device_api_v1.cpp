/*
 * Builds and parses the get_prop and set_power RPC bodies for one device and chains them with the
 * base class post(). Each public operation posts a body that a static helper builds from did_. A
 * nonzero transport code is returned as-is; otherwise the reply object goes to the matching static
 * parser. The builders and parsers are static, so they need no instance. wakeUp and sleep both go
 * through setPower and differ only in the on/off argument.
 */
#include "camera/cloud/device_api_v1.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// The order is the reply's order: parseGetProp reads result position k as the property named at
// index k here, so inserting or reordering a name shifts every field it fills.
const QStringList kPropertyNames{
    QStringLiteral("light"),     QStringLiteral("motion_record"), QStringLiteral("flip"),
    QStringLiteral("watermark"), QStringLiteral("sdcard_status"), QStringLiteral("power"),
    QStringLiteral("wdr"),       QStringLiteral("night_mode"),    QStringLiteral("max_client")};

// The reply's "code", -1 when it is not a number; a failure is logged.
int cloudCode(const QJsonObject& reply) {
    const QJsonValue value = reply.value(QLatin1String("code"));
    // A missing or non-numeric code becomes -1, which is nonzero, so it is logged and treated as a
    // failure by the callers.
    const int code = value.isDouble() ? value.toInt() : -1;
    if (code != 0) {
        const QJsonValue message = reply.value(QLatin1String("message"));
        // Without a text message the log shows the number instead, e.g. "msg=-1".
        const QString msg = message.isString() ? message.toString() : QString::number(code);
        qWarning("fail:ret=%d, msg=%s", code, qUtf8Printable(msg));
    }
    return code;
}

}  // namespace

DeviceAPIV1::DeviceAPIV1(const QString& did, QObject* parent) : AbstractDeviceAPI(did, parent) {}

QString DeviceAPIV1::propertyMethod() const {
    return QStringLiteral("get_prop");
}

QByteArray DeviceAPIV1::getPropBody(const QString& did) {
    return rpcBody(did, QStringLiteral("get_prop"), QJsonArray::fromStringList(kPropertyNames));
}

int DeviceAPIV1::parseGetProp(const QJsonObject& reply, CamPropSet* out) {
    if (!reply.contains(QLatin1String("code")) || !reply.contains(QLatin1String("id"))) {
        qWarning("invalid json, without code,id");
        return 2;
    }
    const int code = cloudCode(reply);
    // Cloud code -3 maps to 3; every other nonzero code, including the -1 for a non-numeric code,
    // maps to 1.
    if (code != 0) return code == -3 ? 3 : 1;
    if (!reply.contains(QLatin1String("result"))) {
        qWarning("json missing result field");
        return 2;
    }
    QStringList values;
    // Each element is turned into text through QVariant, so numbers in the reply arrive as decimal
    // text before toInt() reads them below.
    for (const QJsonValue& v : reply.value(QLatin1String("result")).toArray()) values.append(v.toVariant().toString());
    // A result with more or fewer than nine entries counts as malformed; out is left untouched on
    // this and every earlier early return.
    if (values.size() != kPropertyNames.size()) return 2;

    out->light = onOffState(values.at(0));
    out->motion_record = values.at(1);
    out->flip = onOffState(values.at(2));
    out->watermark = onOffState(values.at(3));
    out->sdcard_status = values.at(4).toInt();
    out->power = onOffState(values.at(5));
    out->wdr = onOffState(values.at(6));
    out->night_mode = values.at(7).toInt();
    // Only the exact value 1 sets max_client; any other number, or text that is not a number
    // (toInt gives 0), clears it.
    out->max_client = values.at(8).toInt() == 1;
    return 0;
}

QByteArray DeviceAPIV1::setPowerBody(const QString& did, bool on) {
    return rpcBody(did, QStringLiteral("set_power"), QJsonArray{on ? QStringLiteral("on") : QStringLiteral("off")});
}

int DeviceAPIV1::parseSetPower(const QJsonObject& reply) {
    if (!reply.contains(QLatin1String("code")) || !reply.contains(QLatin1String("id"))) {
        qWarning("invalid json");
        return 2;
    }
    return cloudCode(reply);
}

int DeviceAPIV1::getProperties(CamPropSet* out) {
    QJsonObject reply;
    const int code = post(getPropBody(did_), &reply);
    if (code != 0) return code;
    return parseGetProp(reply, out);
}

int DeviceAPIV1::setPower(bool on) {
    QJsonObject reply;
    const int code = post(setPowerBody(did_, on), &reply);
    if (code != 0) return code;
    return parseSetPower(reply);
}

int DeviceAPIV1::wakeUp() {
    return setPower(true);
}

int DeviceAPIV1::sleep() {
    return setPower(false);
}
