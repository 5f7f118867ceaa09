/*
 * Loads the account's rooms, then its device list, each through a new VyotApi object that is
 * deleted once its finished signal arrives. The first successful device list creates one
 * CameraSession per camera, announces them all with deviceListLoaded and starts a timer that asks
 * for the device list again; later lists update, add and retire sessions by did. A failure during
 * the initial load is retried, with one budget shared by both requests, then reported by
 * startFailed. stop() destroys the live sessions and emits stopped once every session, live or
 * removed, has reported destroyed.
 */
#include "camera/session/camera_list.h"

#include "camera/cloud/vyot_api.h"
#include "camera/session/camera_session.h"
#include "utils/structured_log.h"

CameraList::CameraList(QObject* parent) : QObject(parent) {}

// Clients still alive at this point (the manager was deleted without a
// completed stop) are torn down with it.
CameraList::~CameraList() {
    // Disconnecting first means that nothing the session emits while it is deleted reaches this
    // list.
    for (CameraSession* c : clients + removedClients) {
        c->disconnect(this);
        delete c;
    }
}

void CameraList::start() {
    pendingOffline.clear();
    initialLoad = true;
    // Each start is a fresh initial load with its own retry budget.
    retryCount = 0;
    // Cleared so that the replies of this start are not dropped by the slots' stopping checks.
    stopping = false;
    getRoomList();
}

void CameraList::getRoomList() {
    ULO_LOG_INFO("begin get room list");
    auto* api = new VyotApi(this);
    connect(api, &VyotApi::getRoomListFinished, this, &CameraList::onGetRoomListFinished);
    api->getRoomList();
}

void CameraList::getDeviceList() {
    auto* api = new VyotApi(this);
    connect(api, &VyotApi::getDeviceListFinished, this, &CameraList::onGetDeviceListFinished);
    api->getDeviceList(QString(), QString(), true, 0);
}

// Post-increment: counts 0, 1 and 2 pass, so three retries are made and the fourth failure of the
// same load, whichever request failed, gives false.
bool CameraList::retryInitialLoad(int ret) {
    Q_UNUSED(ret);
    if (!initialLoad) return false;
    return retryCount++ < kMaxRetries;
}

void CameraList::onGetRoomListFinished(int ret, const RoomList& room_list) {
    // Freed before the stopping check, so a reply that arrives after stop() still releases its api
    // object.
    if (QObject* api = sender()) api->deleteLater();
    if (stopping) return;
    if (ret == 0) {
        ULO_LOG_INFO("get room list finished.count=" << room_list.size());
        rooms = room_list;
        getDeviceList();
        return;
    }
    ULO_LOG_WARN("failed to get room list:" << ret);
    if (!initialLoad) return;
    if (retryInitialLoad(ret)) {
        ULO_LOG_WARN("retry get room list");
        getRoomList();
    } else {
        emit startFailed(ret);
    }
}

void CameraList::onGetDeviceListFinished(int ret, const QList<VyotCameraStat>& cameras) {
    if (QObject* api = sender()) api->deleteLater();
    if (stopping) return;
    ULO_LOG_INFO("onGetDeviceListFinished");
    if (ret != 0) {
        ULO_LOG_ERROR("failed to get dev list:" << ret);
        // A failed refresh is only logged; the timer asks again at its next tick.
        if (!initialLoad) return;
        if (retryInitialLoad(ret)) {
            ULO_LOG_WARN("retry get dev list");
            getDeviceList();
        } else {
            ULO_LOG_WARN("emit startFailed");
            emit startFailed(ret);
        }
        return;
    }
    ULO_LOG_INFO("get camera list finished.count=" << cameras.size());

    if (initialLoad) {
        initialLoad = false;
        for (const VyotCameraStat& record : cameras) {
            createClient(record);
            ULO_LOG_INFO("device = " << record.did);
        }
        emit deviceListLoaded(clients);
        // The timer only asks for the device list, so room names come from the rooms loaded at
        // start; stop() deletes the timer, so a later start makes a new one.
        if (!refreshTimer) {
            refreshTimer = new QTimer(this);
            connect(refreshTimer, &QTimer::timeout, this, &CameraList::getDeviceList);
            refreshTimer->start(refreshMs_);
        }
        return;
    }

    // The count before the update decides how new cameras are announced: cameras added to an empty
    // list arrive through deviceListLoaded below, not through cameraAdded.
    const int before = clients.size();
    QStringList seen;
    for (const VyotCameraStat& record : cameras) {
        seen << record.did;
        CameraSession* client = nullptr;
        // Linear search by did; if two sessions shared a did, the last one would be updated.
        for (CameraSession* c : qAsConst(clients))
            if (c->did() == record.did) client = c;
        if (client) {
            // A camera going from online to offline is held back one report: the first offline
            // report only puts its did in pendingOffline, and the next one applies it. Every other
            // change, and any report for a client already offline, is applied at once.
            if (!client->isOnline() || record.isOnline) {
                client->setInfo(record);
            } else if (pendingOffline.contains(record.did)) {
                qWarning("changed online status for cam:%s", qUtf8Printable(record.did));
                client->setInfo(record);
                pendingOffline.removeAll(record.did);
            } else {
                qWarning("delay change online status for cam:%s", qUtf8Printable(record.did));
                pendingOffline << record.did;
            }
            continue;
        }
        client = createClient(record);
        qInfo("camera %s added, %s  pincode:%s room:%s", qUtf8Printable(record.did), qUtf8Printable(record.name),
              record.isSetPincode ? "true" : "false", qUtf8Printable(client->roomName()));
        if (before > 0) emit cameraAdded(client);
    }
    // Backwards, so that removeAt does not skip the entry after a removed one.
    for (int i = clients.size() - 1; i >= 0; --i) {
        CameraSession* client = clients.at(i);
        if (seen.contains(client->did())) continue;
        qInfo("camera %s removed", qUtf8Printable(client->did()));
        clients.removeAt(i);
        // Kept in removedClients until its destroyed arrives, so that stop() also waits for it.
        removedClients << client;
        emit cameraRemoved(client);
        client->destroy();
    }
    const int after = clients.size();
    // Emitted when the list turns empty or stops being empty: before 0 and after 2, or before 2
    // and after 0, but not before 2 and after 3.
    if ((before == 0) != (after == 0)) emit deviceListLoaded(clients);
}

CameraSession* CameraList::createClient(const VyotCameraStat& record) {
    auto* client = new CameraSession(record);
    QString roomName, roomIcon;
    // The first room listing the did wins; with none the room name and icon stay empty.
    for (const RoomInfo& room : rooms.rooms()) {
        if (room.dids.contains(record.did)) {
            roomName = room.name;
            roomIcon = room.icon;
            break;
        }
    }
    client->setRoom(roomName, roomIcon);
    connect(client, &CameraSession::destroyed, this, &CameraList::onCameraClientDestroyed);
    clients.append(client);
    return client;
}

void CameraList::stop() {
    stopping = true;
    if (refreshTimer) {
        refreshTimer->stop();
        refreshTimer->disconnect();
        delete refreshTimer;
        refreshTimer = nullptr;
    }
    // With no session left, stopped comes at once; otherwise onCameraClientDestroyed emits it when
    // the last session, live or removed, has reported destroyed.
    if (clients.isEmpty() && removedClients.isEmpty())
        emit stopped();
    else
        for (CameraSession* c : clients) c->destroy();
    pendingOffline.clear();
}

void CameraList::onCameraClientDestroyed() {
    auto* client = qobject_cast<CameraSession*>(sender());
    if (!client) return;
    clients.removeAll(client);
    removedClients.removeAll(client);
    // deleteLater rather than delete: the session is still inside its own emit of destroyed.
    client->deleteLater();
    if (clients.isEmpty() && removedClients.isEmpty() && stopping) emit stopped();
}
