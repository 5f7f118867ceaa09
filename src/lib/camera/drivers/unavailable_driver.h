#pragma once

#include "camera/drivers/device_client_driver.h"

// Stands in for a P2P driver that this build cannot offer: every play fails
// with kUnavailable and a log line; nothing else happens.
class UnavailableDriver : public DeviceClientDriver {
    Q_OBJECT
public:
    static constexpr int kUnavailable = -10001;

    UnavailableDriver(const QString& did, const QString& why);

    bool isConnected() override { return false; }
    DriverKind driverKind() override { return DriverKind::Unavailable; }
    int connCamera() override;
    void disconnCamera() override {}
    void abort() override {}
    int stopPlay() override { return 0; }
    int play(VideoBuffer*, VideoQuality, bool) override { return kUnavailable; }
    int setVideoQuality(VideoQuality) override { return kUnavailable; }
    void setPlayTime(int, int, int) override {}
    int startRDT() override { return kUnavailable; }
    void stopRDT() override {}
    int playAudio() override { return kUnavailable; }
    int stopAudio() override { return 0; }
    void controlMotor(int) override {}
    void onMotorEvent(const QJsonObject&) override {}
    void onIoctrlEvent(uint, const QJsonObject&) override {}

private:
    QString did_;
    QString why_;
};
