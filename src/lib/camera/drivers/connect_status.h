#pragma once

#include <QtGlobal>

// The camera client's status.
enum class ConnectStatus : qint32 {
    Connecting = 0,
    Connected = 1,
    Stopping = 2,
    Disconnected = 3,
    Destroying = 4,
};
