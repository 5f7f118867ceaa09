#pragma once

#include "camera/cloud/room_list.h"
#include "camera/session/revovova_client.h"
#include "support/temp_work_dir.h"

#include <QList>
#include <QString>

#include <memory>
#include <ostream>
#include <vector>

// Camera sessions for window tests: real clients that are never played.
class TestCameras {
public:
    ~TestCameras();
    ReVovovaClient* add(const QString& did, const QString& room = QString(), bool shared = false, bool online = true);
    QList<ReVovovaClient*> list() const;
    // Takes one out of the list (its owner keeps it alive until the end).
    void drop(ReVovovaClient* client);

private:
    std::vector<std::unique_ptr<ReVovovaClient>> owned_;
    QList<ReVovovaClient*> list_;
};

// A settings store and configuration of its own in a temporary directory.
class WindowTestEnv {
public:
    WindowTestEnv();
    TempWorkDir dir;
};

// Rooms {id, name} in this order.
RoomList makeRooms(const QList<QPair<QString, QString>>& rooms);

// Runs the deferred deletions that are due.
void flushDeferredDeletes();

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
