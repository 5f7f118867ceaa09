/*
 * Holds one camera entry of the cloud device list as filled by VyotApi::parseCamera; it is
 * registered so queued signals can carry it.
 */
#pragma once

#include <QMetaType>
#include <QString>

// One camera of the account's device list.
struct VyotCameraStat {
    QString model;
    QString name;
    QString did;
    bool isOnline = false;
    QString ssid;
    bool isSetPincode = false;
    QString fwVersion;
    int shareFlag = 0;
    int adminFlag = 0;
    int permitLevel = 0;
    QString ownerNickname;
    QString ownerUserId;
    QString ownerIcon;
};
Q_DECLARE_METATYPE(VyotCameraStat)
