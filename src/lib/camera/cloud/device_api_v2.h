#pragma once

#include "camera/cloud/abstract_device_api.h"

// The RPC dialect of "corvani.camera.v6" and "corvani.camera.ipc007b":
// "get_devicestatus" and "set_sysstatus" with "sleep"/"normal".
class DeviceAPIV2 : public AbstractDeviceAPI {
    Q_OBJECT
public:
    DeviceAPIV2(const QString& did, QObject* parent);

    // Fills power and clears max_client; 0 or a request result code.
    int getProperties(CamPropSet* out) override;
    // 0, a request result code, or 2 when the cloud refuses.
    int wakeUp() override;
    int sleep() override;
    QString propertyMethod() const override;

    static QByteArray getDeviceStatusBody(const QString& did);
    static int parseDeviceStatus(const QJsonObject& reply, CamPropSet* out);
    static QByteArray setSysStatusBody(const QString& did, bool awake);
    static int parseSetSysStatus(const QJsonObject& reply);

private:
    int setSysStatus(bool awake);
};
