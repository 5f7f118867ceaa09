#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// P2P credentials of one device and the stream-key material of one play.
// Holds secrets: never log it or write it to disk.
struct CameraPassport {
    QString did;
    QString p2pId;
    QString account;
    QString password;
    QString signForAppData;   // opaque, handed to the camera unchanged
    QString devicePublicKey;  // hexadecimal text
    QByteArray appSecretKey;  // 32 bytes, made for each request
    QByteArray appPublicKey;  // 32 bytes, made for each request
    QByteArray sharedKey;     // 32 bytes, empty when no key was agreed
    bool hasRet = false;
    int ret = 0;
};
Q_DECLARE_METATYPE(CameraPassport)
