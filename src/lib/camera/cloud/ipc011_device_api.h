#pragma once

#include "camera/cloud/abstract_device_api.h"

// The RPC dialect of the gateway "corvani.gateway.ipc011": its camera is
// found with "get_camera_list" and switched by MAC address with "set_power".
// Requests carry ids from the process-wide counter.
class IPC011DeviceAPI : public AbstractDeviceAPI {
    Q_OBJECT
public:
    IPC011DeviceAPI(const QString& did, QObject* parent);

    // Fills power; 0, a request result code, or 2.
    int getProperties(CamPropSet* out) override;
    // 0, a request result code, or 2.
    int wakeUp() override;
    int sleep() override;
    QString propertyMethod() const override;

    static QByteArray cameraListBody(const QString& id);
    // Reads power and MAC of the first camera; 2 on a cloud error or an
    // empty list.
    static int parseCameraList(const QJsonObject& reply, CamPropSet* out, QString* mac);
    static QByteArray setPowerBody(const QString& id, const QString& mac, bool on);
    static int parseSetPower(const QJsonObject& reply);

private:
    int requestCameraList(CamPropSet* out, QString* mac);
    int setPower(bool on);
};
