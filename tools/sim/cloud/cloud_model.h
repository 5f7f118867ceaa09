#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

// What the simulated IoT cloud knows of an account: its rooms and cameras.
struct CloudRoom {
    QString id;
    QString name;
    QString parentId;
    int shareFlag = 0;
    QString icon;
    QString bssid;
    QString desc;
    QStringList dids;
};

struct CloudCamera {
    QString did;
    QString model;
    QString name;
    QString fwVersion;
    QString ssid;
    QString roomId;
    bool online = true;
    bool asleep = false;
    bool listed = true;  // false: taken off the account's device list
    int shareFlag = 0;
    int adminFlag = 1;
    int permitLevel = 16;
    QString ownerNickname;
    QString ownerUserId;
    QString ownerIcon;
    QString pincode;  // empty: not protected
    QString p2pId;
    QString password;
    bool encrypted = false;  // answers a stream key with the credentials
    QString mac;             // gateway cameras
    // Optional fields of the device list entry, for testing the client's
    // handling of replies without them.
    bool withExtra = true;
    bool withOwner = true;
};

struct CloudAccount {
    QString userId;
    QString nickname;
    QList<CloudRoom> rooms;
    QList<CloudCamera> cameras;
};

}  // namespace sim
