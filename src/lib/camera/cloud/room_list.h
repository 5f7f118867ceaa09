#pragma once

#include "camera/cloud/room_info.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>

// The account's rooms in reply order.
class RoomList {
public:
    // Replaces the list by the rooms of a "/homeroom/getroom" reply; false
    // when the reply holds no "result".
    bool fromJson(const QJsonObject& reply);

    const QList<RoomInfo>& rooms() const { return rooms_; }
    int size() const { return int(rooms_.size()); }
    bool isEmpty() const { return rooms_.isEmpty(); }
    const RoomInfo& at(int index) const { return rooms_.at(index); }

private:
    QList<RoomInfo> rooms_;
};
Q_DECLARE_METATYPE(RoomList)
