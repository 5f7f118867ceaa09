#pragma once

#include "app/timeline/time_area_header.h"
#include "camera/drivers/record_file_header.h"

#include <QDate>
#include <QVector>

// The pure rules between the camera's list of recordings and the timeline:
// which areas and days it shows, and where a chosen time starts playing.
class TimeLineModel {
public:
    // Area type of a recording: 2 saved, else 1 motion, else 0.
    static int judgeColor(bool motioned, bool saved);

    // The recordings to use, in order of start time, without the entries
    // marked empty (start 0) and those ending beyond signed 32-bit time.
    static QVector<RecordFileHeader> usableRecords(const QVector<RecordFileHeader>& records);

    // Merges recordings of one type that follow each other without a gap into
    // areas and collects their local start and end days (in order of first
    // appearance). `records` must come from usableRecords.
    static void buildAreas(const QVector<RecordFileHeader>& records, QVector<TimeAreaHeader>* areas,
                           QVector<QDate>* dates);

    struct PlaySpot {
        int start = 0;  // 0: live
        int offset = 0;
    };
    // Where playback starts for a time chosen on the scale: inside a
    // recording, at that point; in the gap before one, at its start; at or
    // after the end of the last one, live. `records` from usableRecords.
    static PlaySpot locate(const QVector<RecordFileHeader>& records, int timestamp);
};
