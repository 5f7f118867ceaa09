#pragma once

#include <QString>

// The user name and password that RTSP readers of the bridge give: made at
// the first start (a random password) and kept in the desktop's Secret
// Service beside the account's record, never in a file.
struct BridgeCredentials {
    static constexpr const char* kKey = "rtsp_share";
    static constexpr const char* kUser = "ulocamera";

    QString user;
    QString password;

    // The stored credentials, made and stored first when there are none;
    // false when the Secret Service cannot give or keep them.
    static bool loadOrCreate(BridgeCredentials* out);
};
