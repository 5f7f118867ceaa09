#pragma once

#include <QMetaType>
#include <QString>

// A camera's property set. On/off values: 1 on, 2 off, 0 neither.
struct CamPropSet {
    qint32 light = 0;
    QString motion_record;
    qint32 flip = 0;
    qint32 watermark = 0;
    qint32 sdcard_status = 0;
    qint32 power = 0;
    qint32 wdr = 0;
    qint32 night_mode = 0;
    bool max_client = false;
};
Q_DECLARE_METATYPE(CamPropSet)
