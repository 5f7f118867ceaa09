#pragma once

#include "camera/cloud/room_info.h"

#include <QList>
#include <QString>

// Which cameras of the list the camera page shows: all of them, those of
// the default room (in no room and not shared), those shared with the user,
// or those of one room of the account. The choice is stored per user as a
// type word ("all", "default", "shared", "named") and, for a named room, the
// room's id.
class RoomChoice {
public:
    enum class Kind { All, Default, Shared, Named };

    RoomChoice() = default;  // all cameras
    static RoomChoice all() { return RoomChoice(); }
    static RoomChoice defaultRoom() { return RoomChoice(Kind::Default, QString()); }
    static RoomChoice shared() { return RoomChoice(Kind::Shared, QString()); }
    static RoomChoice named(const QString& roomId) { return RoomChoice(Kind::Named, roomId); }
    // From the stored words; an unknown type, or a named room without an id,
    // is all cameras.
    static RoomChoice fromStored(const QString& type, const QString& roomId);

    Kind kind() const { return kind_; }
    // The room's id for a named room, else empty.
    QString roomId() const { return roomId_; }
    QString storedType() const;

    // Whether a camera in the room named cameraRoom (empty: in none) and
    // shared or not is selected. The cameras name their room by its name, the
    // choice by its id: rooms resolves one to the other (an id no room has
    // is taken as the name).
    bool selects(const QString& cameraRoom, bool shared, const QList<RoomInfo>& rooms) const;

    bool operator==(const RoomChoice& other) const { return kind_ == other.kind_ && roomId_ == other.roomId_; }
    bool operator!=(const RoomChoice& other) const { return !(*this == other); }

private:
    RoomChoice(Kind kind, const QString& roomId) : kind_(kind), roomId_(roomId) {}

    Kind kind_ = Kind::All;
    QString roomId_;
};
