/*
 * Registers the list and record types that camera sessions send through queued signals with Qt's
 * meta-type system, under the exact type names those signals use.
 */
#include "camera/session/meta_types.h"

#include "camera/cloud/cam_prop_set.h"
#include "camera/cloud/vyot_camera_stat.h"
#include "camera/drivers/record_file_header.h"
#include "camera/media/frame_info.h"
#include "camera/session/play_status.h"

#include <QVector>

void registerCameraMetaTypes() {
    qRegisterMetaType<QVector<RecordFileHeader>>("QVector<RecordFileHeader>");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<FrameInfo>("FrameInfo");
    qRegisterMetaType<CamPropSet>("CamPropSet");
    qRegisterMetaType<PlayStatus>("PlayStatus");
    qRegisterMetaType<VyotCameraStat>("VyotCameraStat");
}
