#pragma once

#include "camera/cloud/room_list.h"
#include "camera/cloud/vyot_camera_stat.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class CameraSession;

// Keeps the signed-in account's rooms and cameras: loads them, refreshes the
// device list every 30 seconds, and creates, updates and retires one camera
// client per camera. Lives on the GUI thread.
class CameraList : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 30000;
    static constexpr int kMaxRetries = 3;

    explicit CameraList(QObject* parent = nullptr);
    ~CameraList() override;

    void start();
    void stop();
    void getRoomList();
    void getDeviceList();

    const QList<CameraSession*>& cameraClients() const { return clients; }
    const RoomList& roomList() const { return rooms; }
    bool isStopping() const { return stopping; }

    // Shortens the refresh period (tests and the headless tool).
    void setRefreshInterval(int ms) { refreshMs_ = ms; }

signals:
    void startFailed(int err);
    void deviceListLoaded(QList<CameraSession*> dev_lst);
    void cameraAdded(CameraSession* client);
    void cameraRemoved(CameraSession* client);
    void stopped();

public slots:
    void onGetRoomListFinished(int ret, const RoomList& room_list);
    void onGetDeviceListFinished(int ret, const QList<VyotCameraStat>& cameras);
    void onCameraClientDestroyed();

private:
    CameraSession* createClient(const VyotCameraStat& record);
    bool retryInitialLoad(int ret);

    QList<CameraSession*> clients;
    QList<CameraSession*> removedClients;
    QStringList pendingOffline;
    RoomList rooms;
    QTimer* refreshTimer = nullptr;
    bool stopping = false;
    int retryCount = 0;
    bool initialLoad = true;
    int refreshMs_ = kRefreshMs;
};
