#pragma once

#include <QHash>
#include <QString>

// The user name and password that RTSP readers of the bridge give, made at
// the first start (a random password), and the pin codes of the cameras that
// have one: kept in the desktop's Secret Service beside the account's record,
// never in a file.
struct BridgeCredentials {
    static constexpr const char* kKey = "rtsp_share";
    static constexpr const char* kUser = "ulocamera";

    QString user;
    QString password;
    QHash<QString, QString> pins;  // device id -> pin code

    // The stored credentials, made and stored first when there are none;
    // false when the Secret Service cannot give or keep them.
    static bool loadOrCreate(BridgeCredentials* out);
    // Keeps the pin code of a camera (an empty code forgets it); false when
    // the Secret Service cannot keep it.
    static bool storePin(const QString& deviceId, const QString& pin);
};
