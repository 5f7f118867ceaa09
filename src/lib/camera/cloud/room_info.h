#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// One room of the account.
struct RoomInfo {
    QString id;
    QString name;
    QString parentid;
    int shareflag = 0;
    QString icon;
    QString bssid;
    QString desc;
    QStringList dids;

    // Fills the fields from the keys the room object holds.
    static RoomInfo fromJson(const QJsonObject& room);
};
