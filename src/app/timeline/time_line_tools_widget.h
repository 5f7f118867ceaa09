#pragma once

#include "camera/drivers/record_file_header.h"
#include "camera/media/frame_info.h"

#include <QFrame>
#include <QVector>

class QWheelEvent;

// The timeline tools of a playing tile: the memory card's recordings and the
// chosen place to play from.
class TimeLineToolsWidget : public QFrame {
    Q_OBJECT
public:
    explicit TimeLineToolsWidget(QWidget* parent = nullptr);

signals:
    void locationChanged(int timestamp);
    void locationSelected(int startTime, int offsetTime, int endTime);
    void locationSwitched();
    void signalWheelEvent(QWheelEvent* event);

public slots:
    void updateFileHeaders(QVector<RecordFileHeader> headers);
    void updateFrameInfo(FrameInfo frame_info);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QVector<RecordFileHeader> headers_;
    int position_ = 0;
};
