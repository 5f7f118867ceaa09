/*
 * Converts a camera-page room choice to and from its stored type word and tests cameras against
 * it, resolving a named room's id to its name through the account's room list.
 */
#include "camera/session/room_choice.h"

RoomChoice RoomChoice::fromStored(const QString& type, const QString& roomId) {
    if (type == QLatin1String("default")) return defaultRoom();
    if (type == QLatin1String("shared")) return shared();
    if (type == QLatin1String("named") && !roomId.isEmpty()) return named(roomId);
    return all();
}

QString RoomChoice::storedType() const {
    switch (kind_) {
        case Kind::Default: return QStringLiteral("default");
        case Kind::Shared: return QStringLiteral("shared");
        case Kind::Named: return QStringLiteral("named");
        case Kind::All: break;
    }
    return QStringLiteral("all");
}

bool RoomChoice::selects(const QString& cameraRoom, bool shared, const QList<RoomInfo>& rooms) const {
    switch (kind_) {
        case Kind::All: return true;
        case Kind::Default: return cameraRoom.isEmpty() && !shared;
        case Kind::Shared: return shared;
        case Kind::Named: break;
    }
    // The loop does not stop at the first match, so with duplicate ids the last room's name wins.
    QString name = roomId_;
    for (const RoomInfo& r : rooms)
        if (r.id == roomId_) name = r.name;
    // An empty resolved name selects no camera, not even those in no room.
    return !name.isEmpty() && cameraRoom == name;
}
