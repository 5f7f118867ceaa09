#pragma once

#include "camera/cloud/abstract_device_api.h"

// The RPC dialect of most cameras: "get_prop" with nine property names and
// "set_power" with "on"/"off".
class DeviceAPIV1 : public AbstractDeviceAPI {
    Q_OBJECT
public:
    DeviceAPIV1(const QString& did, QObject* parent);

    // 0, a request result code, 2 for a malformed reply, 3 for cloud code
    // -3, 1 for any other cloud error.
    int getProperties(CamPropSet* out) override;
    // 0, a request result code, 2 for a malformed reply, or the cloud's code.
    int wakeUp() override;
    int sleep() override;
    QString propertyMethod() const override;

    static QByteArray getPropBody(const QString& did);
    static int parseGetProp(const QJsonObject& reply, CamPropSet* out);
    static QByteArray setPowerBody(const QString& did, bool on);
    static int parseSetPower(const QJsonObject& reply);

private:
    int setPower(bool on);
};
