#pragma once

#include <QMetaType>
#include <QtGlobal>

// The camera client's status.
enum class ConnectStatus : qint32 {
    Connecting = 0,
    Connected = 1,
    Stopping = 2,
    Disconnected = 3,
    Destroying = 4,
};

// Progress of a play, shown by the tile.
enum class PlayStatus : qint32 {
    AuthingPincode = 0,
    ReadingProperties = 1,
    EstablishingConnection = 2,
    PreparingToPlay = 3,
    Playing = 4,
};
Q_DECLARE_METATYPE(PlayStatus)
