#pragma once

#include "app/timeline/time_area_header.h"
#include "app/timeline/time_range_choice.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QVector>

class UiTimer;

// The horizontally scrolling time scale: recorded stretches as coloured
// bands, five-minute marks, hour texts and a fixed cursor in the middle that
// marks `position`. Dragging moves the scale; once it has rested for the
// selection delay the time under the cursor is reported once.
//
// While a range is chosen for saving, two handles mark its start and end on
// the recorded areas; dragging a handle moves that end, dragging elsewhere
// only moves the view: nothing is played and the frames shown do not move
// the scale.
class TimeLineWidget : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMinScale = 1;
    static constexpr int kMaxScale = 30;
    static constexpr int kDefaultScale = 5;
    static constexpr int kStepSeconds = 300;
    static constexpr int kSelectionDelayMs = 500;

    static const QColor kPlainColor;
    static const QColor kMotionColor;
    static const QColor kSavedColor;
    static const QColor kCursorColor;
    static const QColor kAlertColor;
    static const QColor kScaleColor;
    static const QColor kRangeColor;
    // How far from a handle a press still takes it, in pixels.
    static constexpr int kHandleGrip = 6;

    explicit TimeLineWidget(QWidget* parent = nullptr);
    ~TimeLineWidget() override;

    // Seconds per pixel, clamped to 1..30.
    void setScale(int seconds_per_pixel);
    int scale() const { return seconds_per_pixel_; }

    int position() const { return position_; }
    bool isLive() const { return live_; }
    const QVector<TimeAreaHeader>& timeAreas() const { return areas_; }

    // Forgets areas, position and any pending selection; live again.
    void reset();

    // Replaces the selection-delay timer (takes ownership).
    void setSelectionTimer(UiTimer* timer);

    // The colour of an area type (0 plain, 1 motion, 2 saved).
    static QColor areaColor(int type);

    // Shows two handles around the cursor's time on the recordings; false
    // when nothing is recorded.
    bool beginRangeChoice();
    void endRangeChoice();
    bool isChoosingRange() const { return choosing_range_; }
    const TimeRangeChoice& rangeChoice() const { return range_; }
    // The x of a time on the scale as painted now.
    int xOf(qint64 t) const;

signals:
    void locationChanged(int timestamp);
    void locationSelected(int locate_timestamp);
    // The chosen range moved (or went: both 0, when its recordings went).
    void rangeChanged(int start, int end);

public slots:
    void updateTimeAreas(QVector<TimeAreaHeader> vec_time);
    void updateCurrentDate(QDate date);
    void updateCurrentTimestamp(int timestamp);
    void goLeft();
    void goRight();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private slots:
    void onSelectionTimeout();

private:
    void restartSelectionDelay();
    void paintAreas(class QPainter& p, qint64 left_edge);
    void paintScale(class QPainter& p, qint64 left_edge);
    void paintCursor(class QPainter& p);
    void paintTimeTip(class QPainter& p);
    void paintRange(class QPainter& p);
    qint64 leftEdge() const;

    int position_ = 0;
    int seconds_per_pixel_ = kDefaultScale;
    QVector<TimeAreaHeader> areas_;
    int press_x_ = -1;
    bool dragged_ = false;  // the pointer moved since the press
    int wheel_delta_ = 0;   // eighths of a degree not yet turned into a step
    UiTimer* selection_timer_ = nullptr;
    int pending_position_ = 0;
    bool live_ = true;
    TimeRangeChoice range_;
    bool choosing_range_ = false;
    enum class Handle { None, Start, End };
    Handle grabbed_ = Handle::None;
};
