#pragma once

#include "camera/cloud/room_list.h"
#include "support/temp_work_dir.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <ostream>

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
