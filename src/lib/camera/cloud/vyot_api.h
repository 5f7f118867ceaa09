#pragma once

#include "camera/cloud/cam_prop_set.h"
#include "camera/cloud/camera_passport.h"
#include "camera/cloud/room_list.h"
#include "camera/cloud/vyot_camera_stat.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// The client's view of the IoT cloud: rooms, devices, per-device P2P
// credentials and a generic command, each sent through its own CoreApi.
// The result codes are CoreApi's, with 2 also for a reply that does not
// parse into its record.
//
// The asynchronous calls need an event loop on the calling thread; the
// blocking ones (static) may be called from any thread with an event
// dispatcher, e.g. a camera client's worker thread.
class VyotApi : public QObject {
    Q_OBJECT
public:
    explicit VyotApi(QObject* parent = nullptr);

    // Process-wide account credentials used by every signed request.
    static void setCredentials(const QString& userId, const QString& serviceToken, const QString& ssecurity);

    void getRoomList();
    void getDeviceList(const QString& ssid, const QString& bssid, bool getVirtualModel, int getKeldaDevices);

    // P2P credentials for a TUTK device: 0 on success, a request result
    // code, the cloud's "ret", or -1 when "ret" is 0 but no "p2p_id" came.
    static int getDevicePassSync(const QString& did, const QString& pincode, CameraPassport* passport);
    // The same for a NESK device: fails only on a non-zero "ret".
    static int getDevicePassSyncNesk(const QString& did, const QString& pincode, CameraPassport* passport);

    // Sends the JSON object text paramsJson to path; true on success.
    static bool sendV2Request(const QString& path, const QString& paramsJson, QJsonObject* result);

    // Request building and reply parsing, separate from the network.
    // The device-pass parameters: a new key pair goes into passport, whose
    // other fields are reset.
    static QJsonObject devicePassParams(const QString& did, const QString& pincode, CameraPassport* passport);
    // Parses a device-pass reply into passport and agrees the stream key;
    // returns the outcome as getDevicePassSync / getDevicePassSyncNesk do.
    static int parseDevicePass(const QJsonObject& reply, CameraPassport* passport, bool nesk);
    // The cameras of a device-list reply whose model the device profiles know.
    static bool parseDeviceList(const QJsonObject& reply, QList<VyotCameraStat>* cameras);
    static VyotCameraStat parseCamera(const QJsonObject& device);

signals:
    void getRoomListFinished(int ret, RoomList room_list);
    void getDeviceListFinished(int ret, QList<VyotCameraStat> cameras);
    void getDevicePassFinished(int ret, CameraPassport pass);
    void getPropertiesFinished(int ret, CamPropSet prop_set);
    void setPropertyFinished(int ret);

public slots:
    void onGetRoomListFinished(int ret, const QJsonObject& result);
    void onGetDeviceListFinished(int ret, const QJsonObject& result);
    void onGetPropertiesFinished(int ret, const QJsonObject& result);
    void onSetPropertyFinished(int ret, const QJsonObject& result);

private:
    static int getDevicePass(const QString& did, const QString& pincode, CameraPassport* passport, bool nesk);
    void releaseSender();
};
