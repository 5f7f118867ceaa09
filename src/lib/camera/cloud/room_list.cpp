/*
 * Rebuilds the room list from a reply, one RoomInfo per element of result, in reply order.
 */
#include "camera/cloud/room_list.h"

#include "utils/structured_log.h"

#include <QJsonArray>

bool RoomList::fromJson(const QJsonObject& reply) {
    // The list is cleared first, so a reply without result leaves it empty instead of holding the
    // previous rooms.
    rooms_.clear();
    if (!reply.contains(QLatin1String("result"))) {
        ULO_LOG_ERROR("room list json not contains result");
        return false;
    }
    // An element that is not an object still adds a room, with empty fields.
    for (const QJsonValue& room : reply.value(QLatin1String("result")).toArray())
        rooms_.append(RoomInfo::fromJson(room.toObject()));
    return true;
}
