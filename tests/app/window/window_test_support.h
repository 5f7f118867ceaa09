#pragma once

#include "camera/cloud/room_list.h"
#include "camera/session/camera_session.h"
#include "support/temp_work_dir.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <ostream>
#include <vector>

// Camera sessions for window tests: real clients that are never played.
class TestCameras {
public:
    ~TestCameras();
    CameraSession* add(const QString& did, const QString& room = QString(), bool shared = false, bool online = true);
    QList<CameraSession*> list() const;
    // Takes one out of the list (its owner keeps it alive until the end).
    void drop(CameraSession* client);

private:
    std::vector<std::unique_ptr<CameraSession>> owned_;
    QList<CameraSession*> list_;
};

// A settings store and configuration of its own in a temporary directory;
// web requests go nowhere unless a test points the client at a simulator.
class WindowTestEnv {
public:
    WindowTestEnv();
    TempWorkDir dir;
};

// Rooms {id, name} in this order.
RoomList makeRooms(const QList<QPair<QString, QString>>& rooms);

// Saves a picture of the widget as <name>.png in the directory named by
// ULO_WINDOW_SHOTS, when that is set (for looking at the pages).
void saveShot(QWidget* widget, const QString& name);

// Runs the deferred deletions that are due.
void flushDeferredDeletes();

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
