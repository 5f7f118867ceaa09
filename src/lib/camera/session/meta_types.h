#pragma once

// Registers the records that camera sessions send through queued signals:
// "QVector<RecordFileHeader>", "QVector<int>", "FrameInfo", "CamPropSet",
// "PlayStatus", "VyotCameraStat" (in this order). Safe to call more than once.
void registerCameraMetaTypes();
