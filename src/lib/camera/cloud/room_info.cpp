/*
 * Builds a RoomInfo from one room object, reading each field by its key; a missing or wrongly
 * typed key gives an empty string or 0.
 */
#include "camera/cloud/room_info.h"

#include <QJsonArray>

RoomInfo RoomInfo::fromJson(const QJsonObject& room) {
    RoomInfo info;
    info.id = room.value(QLatin1String("id")).toString();
    info.name = room.value(QLatin1String("name")).toString();
    info.parentid = room.value(QLatin1String("parentid")).toString();
    info.shareflag = room.value(QLatin1String("shareflag")).toInt();
    info.icon = room.value(QLatin1String("icon")).toString();
    info.bssid = room.value(QLatin1String("bssid")).toString();
    info.desc = room.value(QLatin1String("desc")).toString();
    // Device ids that are not strings, or are empty, are skipped, so dids can be shorter than the
    // reply array.
    for (const QJsonValue& did : room.value(QLatin1String("dids")).toArray()) {
        const QString text = did.toString();
        if (!text.isEmpty()) info.dids.append(text);
    }
    return info;
}
