#include "app/timeline/time_line_tools_widget.h"

#include "app/timeline/time_date_line_widget.h"
#include "app/timeline/time_line_model.h"
#include "app/timeline/time_line_widget.h"
#include "app/timeline/timeline_icon.h"
#include "app/timeline/timeline_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

static QPushButton* makeToolButton(const char* name, TimelineIcon::Shape shape, QWidget* parent) {
    auto* btn = new QPushButton(parent);
    btn->setObjectName(QString::fromLatin1(name));
    btn->setIcon(TimelineIcon::icon(shape));
    btn->setIconSize(QSize(16, 16));
    btn->setFixedSize(24, 24);
    btn->setFocusPolicy(Qt::NoFocus);
    btn->setCursor(Qt::PointingHandCursor);
    return btn;
}

TimeLineToolsWidget::TimeLineToolsWidget(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TimeLineToolsWidget"));
    setStyleSheet(TimelineStyle::sheet());

    date_line_ = new TimeDateLineWidget(this);
    time_line_ = new TimeLineWidget(this);
    btn_date_left_ = makeToolButton("btnDateLeft", TimelineIcon::ChevronLeft, this);
    btn_date_right_ = makeToolButton("btnDateRight", TimelineIcon::ChevronRight, this);
    btn_time_left_ = makeToolButton("btnTimeLeft", TimelineIcon::StepBack, this);
    btn_time_right_ = makeToolButton("btnTimeRight", TimelineIcon::StepForward, this);
    btn_zoom_in_ = makeToolButton("btnTimeZoomIn", TimelineIcon::Plus, this);
    btn_zoom_out_ = makeToolButton("btnTimeZoomOut", TimelineIcon::Minus, this);

    auto* date_row = new QHBoxLayout;
    date_row->setContentsMargins(0, 0, 0, 0);
    date_row->setSpacing(4);
    date_row->addWidget(btn_date_left_);
    date_row->addWidget(date_line_, 1);
    date_row->addWidget(btn_date_right_);
    date_row->addStretch(0);
    date_row->addWidget(btn_zoom_out_);
    date_row->addWidget(btn_zoom_in_);

    auto* time_row = new QHBoxLayout;
    time_row->setContentsMargins(0, 0, 0, 0);
    time_row->setSpacing(4);
    time_row->addWidget(btn_time_left_);
    time_row->addWidget(time_line_, 1);
    time_row->addWidget(btn_time_right_);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 4, 8, 4);
    root->setSpacing(4);
    root->addLayout(date_row);
    root->addLayout(time_row);

    connect(btn_date_left_, &QPushButton::clicked, date_line_, &TimeDateLineWidget::goLeft);
    connect(btn_date_right_, &QPushButton::clicked, date_line_, &TimeDateLineWidget::goRight);
    connect(btn_time_left_, &QPushButton::clicked, time_line_, &TimeLineWidget::goLeft);
    connect(btn_time_right_, &QPushButton::clicked, time_line_, &TimeLineWidget::goRight);
    connect(btn_zoom_in_, &QPushButton::clicked, this, &TimeLineToolsWidget::onBtnTimeZoomInClicked);
    connect(btn_zoom_out_, &QPushButton::clicked, this, &TimeLineToolsWidget::onBtnTimeZoomOutClicked);
    connect(date_line_, &TimeDateLineWidget::dateChanged, time_line_, &TimeLineWidget::updateCurrentDate);
    connect(time_line_, &TimeLineWidget::locationChanged, this, &TimeLineToolsWidget::locationChanged);
    connect(time_line_, &TimeLineWidget::locationSelected, this, &TimeLineToolsWidget::onLocationSelected);
    retranslate();
}

int TimeLineToolsWidget::judgeColor(bool motioned, bool saved) {
    return TimeLineModel::judgeColor(motioned, saved);
}

void TimeLineToolsWidget::updateFileHeaders(QVector<RecordFileHeader> headers) {
    file_headers_ = TimeLineModel::usableRecords(headers);
    QVector<TimeAreaHeader> areas;
    QVector<QDate> dates;
    TimeLineModel::buildAreas(file_headers_, &areas, &dates);
    time_line_->updateTimeAreas(areas);
    date_line_->updateDates(dates);
}

bool TimeLineToolsWidget::arrivedAtRequest(int timestamp) const {
    if (current_position_ != 0) return qAbs(qint64(timestamp) - current_position_) <= kArrivalToleranceSeconds;
    // Live: frames newer than the recordings (the last one may still be
    // growing), or anything when nothing is recorded.
    if (file_headers_.isEmpty()) return true;
    const RecordFileHeader& last = file_headers_.last();
    return qint64(timestamp) + kArrivalToleranceSeconds >= qint64(last.start) + last.length;
}

void TimeLineToolsWidget::updateFrameInfo(FrameInfo frame_info) {
    // No time, or one beyond what the scale counts in.
    if (frame_info.timestamp == 0 || frame_info.timestamp > quint32(std::numeric_limits<qint32>::max())) return;
    const int t = int(frame_info.timestamp);
    if (awaiting_switch_) {
        // Until the camera has switched, the cursor stays where it was put
        // instead of jumping back to the old place for a moment.
        if (!arrivedAtRequest(t) && ++stale_frames_ < kMaxStaleFrames) return;
        awaiting_switch_ = false;
    }
    if (current_position_ != 0) current_position_ = t;
    time_line_->updateCurrentTimestamp(t);
    date_line_->updateCurrentTimestamp(t, current_position_ != 0);
}

void TimeLineToolsWidget::onBtnTimeZoomInClicked() {
    time_line_->setScale(time_line_->scale() - 1);
}

void TimeLineToolsWidget::onBtnTimeZoomOutClicked() {
    time_line_->setScale(time_line_->scale() + 1);
}

void TimeLineToolsWidget::onLocationSelected(int locate_timestamp) {
    const TimeLineModel::PlaySpot spot = TimeLineModel::locate(file_headers_, locate_timestamp);
    current_position_ = spot.start == 0 ? 0 : spot.start + spot.offset;
    awaiting_switch_ = true;
    stale_frames_ = 0;
    emit locationSelected(spot.start, spot.offset, 0);
    emit locationSwitched();
}

void TimeLineToolsWidget::reset() {
    current_position_ = 0;
    awaiting_switch_ = false;
    file_headers_.clear();
    time_line_->reset();
    date_line_->updateDates({});
    date_line_->updateCurrentTimestamp(0, false);
}

void TimeLineToolsWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    date_line_->updateWidth();
}

void TimeLineToolsWidget::wheelEvent(QWheelEvent* event) {
    emit signalWheelEvent(event);
    event->accept();
}

void TimeLineToolsWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QFrame::changeEvent(event);
}

void TimeLineToolsWidget::retranslate() {
    btn_date_left_->setToolTip(tr("Earlier days"));
    btn_date_right_->setToolTip(tr("Later days"));
    btn_time_left_->setToolTip(tr("5 minutes back"));
    btn_time_right_->setToolTip(tr("5 minutes forward"));
    btn_zoom_in_->setToolTip(tr("Zoom in"));
    btn_zoom_out_->setToolTip(tr("Zoom out"));
}
