#pragma once

#include "camera/drivers/connect_status.h"

#include <QMetaType>
#include <QtGlobal>

// Progress of a play, shown by the tile.
enum class PlayStatus : qint32 {
    AuthingPincode = 0,
    ReadingProperties = 1,
    EstablishingConnection = 2,
    PreparingToPlay = 3,
    Playing = 4,
};
Q_DECLARE_METATYPE(PlayStatus)
