#pragma once

#include "app/timeline/time_area_header.h"
#include "camera/drivers/record_file_header.h"
#include "camera/media/frame_info.h"

#include <QFrame>
#include <QVector>

class QLabel;
class QPushButton;
class QWidget;
class QWheelEvent;
class TimeDateLineWidget;
class TimeLineWidget;

// The timeline panel of a playing tile: the date line with its arrows, the
// time line with its arrows and zoom buttons. It takes the camera's list of
// recordings and the frames shown, and turns a chosen time into a play
// request: setPlayTime(start, offset, 0) for a recording, (0, 0, 0) for live.
class TimeLineToolsWidget : public QFrame {
    Q_OBJECT
public:
    explicit TimeLineToolsWidget(QWidget* parent = nullptr);

    TimeLineWidget* timeLine() const { return time_line_; }
    TimeDateLineWidget* dateLine() const { return date_line_; }
    // The start of the playing stretch plus the offset into it; 0 while live.
    int currentPosition() const { return current_position_; }
    const QVector<RecordFileHeader>& fileHeaders() const { return file_headers_; }

    static int judgeColor(bool motioned, bool saved);

    // The range mode: the time line shows two handles on the recordings and
    // the date row gives way to the chosen range with Save and Cancel.
    // false when nothing is recorded.
    bool beginRangeChoice();
    void endRangeChoice();
    bool isChoosingRange() const;
    // Whether the range button is offered at all.
    void setRangeSaveAvailable(bool available);
    // "03/14 10:00:05 - 10:01:05 (01:00)": the range's ends and the length
    // of recording in it.
    static QString rangeText(int start, int end, int recordedSeconds);

    // After a request, frames from the old place that are still on their way
    // are not shown on the scale; after this many the scale follows anyway
    // (a camera that did not switch).
    static constexpr int kMaxStaleFrames = 100;
    // How far a frame may be from the time asked for and count as arrived.
    static constexpr int kArrivalToleranceSeconds = 30;

signals:
    void locationChanged(int timestamp);
    void locationSelected(int startTime, int offsetTime, int endTime);
    // A new place was chosen and asked for; frames of the old one may still
    // arrive until the camera has switched.
    void locationSwitched();
    void signalWheelEvent(QWheelEvent* event);
    // Save was pressed with a range chosen on the recordings.
    void rangeSaveRequested(int start, int end);

public slots:
    void updateFileHeaders(QVector<RecordFileHeader> headers);
    void updateFrameInfo(FrameInfo frame_info);
    void onBtnTimeZoomInClicked();
    void onBtnTimeZoomOutClicked();
    void onLocationSelected(int locate_timestamp);
    // Back to live with nothing known: for a new play of the camera.
    void reset();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    bool arrivedAtRequest(int timestamp) const;
    void onRangeChanged(int start, int end);
    void showRangeRow(bool on);

    TimeDateLineWidget* date_line_;
    TimeLineWidget* time_line_;
    QPushButton* btn_date_left_;
    QPushButton* btn_date_right_;
    QPushButton* btn_time_left_;
    QPushButton* btn_time_right_;
    QPushButton* btn_zoom_in_;
    QPushButton* btn_zoom_out_;
    QPushButton* btn_save_range_;
    QWidget* range_row_;
    QLabel* range_label_;
    QPushButton* btn_range_save_;
    QPushButton* btn_range_cancel_;
    QVector<RecordFileHeader> file_headers_;
    int current_position_ = 0;
    bool awaiting_switch_ = false;
    int stale_frames_ = 0;
};
