/*
 * Assembles the timeline's tool bar: a date row, which a range row replaces while a range is
 * chosen, and a time row with the scale between step buttons. updateFileHeaders sends the filtered
 * recordings to both the scale and the date row. It also keeps them for locate and for arrival
 * checks. A selection on the scale becomes a play spot that is emitted. updateFrameInfo then holds
 * the cursor until frames from the new place arrive or enough stale ones have passed. The
 * save-range button starts and ends range choosing, and Save emits rangeSaveRequested with the
 * chosen bounds.
 */
#include "app/timeline/time_line_tools_widget.h"

#include "app/timeline/time_date_line_widget.h"
#include "app/timeline/time_line_model.h"
#include "app/timeline/time_line_widget.h"
#include "app/timeline/timeline_icon.h"
#include "app/timeline/timeline_style.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

// A square 24-pixel icon button that never takes keyboard focus.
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
    btn_save_range_ = makeToolButton("btnSaveRange", TimelineIcon::Range, this);

    // Takes the date row's place while a range is chosen.
    range_row_ = new QWidget(this);
    range_row_->setObjectName(QStringLiteral("rangeRow"));
    range_label_ = new QLabel(range_row_);
    range_label_->setObjectName(QStringLiteral("labelRange"));
    range_label_->setTextFormat(Qt::PlainText);
    btn_range_save_ = new QPushButton(range_row_);
    btn_range_save_->setObjectName(QStringLiteral("btnRangeSave"));
    btn_range_save_->setCursor(Qt::PointingHandCursor);
    btn_range_save_->setFocusPolicy(Qt::NoFocus);
    btn_range_cancel_ = new QPushButton(range_row_);
    btn_range_cancel_->setObjectName(QStringLiteral("btnRangeCancel"));
    btn_range_cancel_->setCursor(Qt::PointingHandCursor);
    btn_range_cancel_->setFocusPolicy(Qt::NoFocus);
    auto* range_layout = new QHBoxLayout(range_row_);
    range_layout->setContentsMargins(0, 0, 0, 0);
    range_layout->setSpacing(6);
    range_layout->addWidget(range_label_, 1);
    range_layout->addWidget(btn_range_cancel_);
    range_layout->addWidget(btn_range_save_);
    range_row_->hide();

    auto* date_row = new QHBoxLayout;
    date_row->setContentsMargins(0, 0, 0, 0);
    date_row->setSpacing(4);
    date_row->addWidget(btn_date_left_);
    date_row->addWidget(date_line_, 1);
    date_row->addWidget(btn_date_right_);
    // The range row shares the date row's place. showRangeRow shows either it or the date line
    // with its arrows.
    date_row->addWidget(range_row_, 1);
    date_row->addStretch(0);
    date_row->addWidget(btn_save_range_);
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
    connect(time_line_, &TimeLineWidget::rangeChanged, this, &TimeLineToolsWidget::onRangeChanged);
    // The save-range button toggles choosing. beginRangeChoice changes nothing when the scale
    // refuses to begin a choice.
    connect(btn_save_range_, &QPushButton::clicked, this, [this] {
        if (isChoosingRange())
            endRangeChoice();
        else
            beginRangeChoice();
    });
    connect(btn_range_cancel_, &QPushButton::clicked, this, &TimeLineToolsWidget::endRangeChoice);
    connect(btn_range_save_, &QPushButton::clicked, this, [this] {
        const TimeRangeChoice& range = time_line_->rangeChoice();
        if (!isChoosingRange() || !range.isValid()) return;
        // The bounds are copied first because range refers to the scale's choice, which
        // endRangeChoice ends. The request is sent after the date row is back.
        const int start = range.start();
        const int end = range.end();
        endRangeChoice();
        emit rangeSaveRequested(start, end);
    });
    retranslate();
}

int TimeLineToolsWidget::judgeColor(bool motioned, bool saved) {
    return TimeLineModel::judgeColor(motioned, saved);
}

bool TimeLineToolsWidget::beginRangeChoice() {
    if (!time_line_->beginRangeChoice()) return false;
    showRangeRow(true);
    return true;
}

void TimeLineToolsWidget::endRangeChoice() {
    time_line_->endRangeChoice();
    showRangeRow(false);
}

void TimeLineToolsWidget::setRangeSaveAvailable(bool available) {
    // Hiding the button also ends any choice under way, so the range row cannot stay open without
    // it.
    if (!available) endRangeChoice();
    btn_save_range_->setVisible(available);
}

bool TimeLineToolsWidget::isChoosingRange() const {
    return time_line_->isChoosingRange();
}

void TimeLineToolsWidget::showRangeRow(bool on) {
    date_line_->setVisible(!on);
    btn_date_left_->setVisible(!on);
    btn_date_right_->setVisible(!on);
    range_row_->setVisible(on);
    // The save-range button stays pressed while the range row is shown.
    btn_save_range_->setDown(on);
}

void TimeLineToolsWidget::onRangeChanged(int start, int end) {
    if (start == 0 && end == 0) {
        // The recordings under the range went away.
        showRangeRow(false);
        return;
    }
    range_label_->setText(rangeText(start, end, time_line_->rangeChoice().recordedSeconds()));
}

QString TimeLineToolsWidget::rangeText(int start, int end, int recordedSeconds) {
    const QDateTime from = QDateTime::fromSecsSinceEpoch(start);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(end);
    // Example: a range from 01:00:00 to 01:10:30 on one day with 630 seconds recorded reads "MM/dd
    // 01:00:00 - 01:10:30 (10:30)". The end carries its own date only when it falls on another
    // day.
    QString text = from.toString(QStringLiteral("MM/dd hh:mm:ss")) + QStringLiteral(" - ");
    text += to.date() == from.date() ? to.toString(QStringLiteral("hh:mm:ss"))
                                     : to.toString(QStringLiteral("MM/dd hh:mm:ss"));
    // The length counts recorded seconds, not end minus start. From an hour on it shows hours, so
    // 3725 becomes 1:02:05.
    const int s = qMax(0, recordedSeconds);
    const QString length = s >= 3600 ? QString::asprintf("%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60)
                                     : QString::asprintf("%02d:%02d", s / 60, s % 60);
    return text + QStringLiteral(" (") + length + QStringLiteral(")");
}

void TimeLineToolsWidget::updateFileHeaders(QVector<RecordFileHeader> headers) {
    // The filtered, sorted list is kept for locate and arrivedAtRequest; the raw list is not kept.
    file_headers_ = TimeLineModel::usableRecords(headers);
    QVector<TimeAreaHeader> areas;
    QVector<QDate> dates;
    TimeLineModel::buildAreas(file_headers_, &areas, &dates);
    time_line_->updateTimeAreas(areas);
    date_line_->updateDates(dates);
}

bool TimeLineToolsWidget::arrivedAtRequest(int timestamp) const {
    // A playback request has arrived once a frame is within the tolerance of the requested time.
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
    // After a selection, frames far from the request are skipped. The kMaxStaleFrames-th stale
    // frame is taken anyway, so a camera that never reaches the request cannot freeze the cursor.
    if (awaiting_switch_) {
        // Until the camera has switched, the cursor stays where it was put
        // instead of jumping back to the old place for a moment.
        if (!arrivedAtRequest(t) && ++stale_frames_ < kMaxStaleFrames) return;
        awaiting_switch_ = false;
    }
    // During playback the position follows each frame, so later arrival checks compare against
    // where playback is. It stays 0 while live, which also tells the date row to check Live.
    if (current_position_ != 0) current_position_ = t;
    time_line_->updateCurrentTimestamp(t);
    date_line_->updateCurrentTimestamp(t, current_position_ != 0);
}

void TimeLineToolsWidget::onBtnTimeZoomInClicked() {
    // Zoom in lowers the scale number by one and zoom out raises it.
    time_line_->setScale(time_line_->scale() - 1);
}

void TimeLineToolsWidget::onBtnTimeZoomOutClicked() {
    time_line_->setScale(time_line_->scale() + 1);
}

void TimeLineToolsWidget::onLocationSelected(int locate_timestamp) {
    const TimeLineModel::PlaySpot spot = TimeLineModel::locate(file_headers_, locate_timestamp);
    // current_position_ is 0 for live and otherwise the requested time, which arrivedAtRequest
    // compares frames against. The stale count restarts for each request.
    current_position_ = spot.start == 0 ? 0 : spot.start + spot.offset;
    awaiting_switch_ = true;
    stale_frames_ = 0;
    emit locationSelected(spot.start, spot.offset, 0);
    emit locationSwitched();
}

void TimeLineToolsWidget::reset() {
    // Leaves no range choice, no recordings and a date row holding only Live, which is then
    // checked as in live view.
    endRangeChoice();
    current_position_ = 0;
    awaiting_switch_ = false;
    file_headers_.clear();
    time_line_->reset();
    date_line_->updateDates({});
    date_line_->updateCurrentTimestamp(0, false);
}

void TimeLineToolsWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The date line's maximum width follows its buttons, and updateWidth also scrolls it to the
    // checked day for the new size.
    date_line_->updateWidth();
}

void TimeLineToolsWidget::wheelEvent(QWheelEvent* event) {
    emit signalWheelEvent(event);
    // The wheel is handed on through the signal and accepted, so it does not reach the parent
    // widget.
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
    btn_save_range_->setToolTip(tr("Save a stretch of the recordings"));
    btn_range_save_->setText(tr("Save"));
    btn_range_cancel_->setText(tr("Cancel"));
    range_label_->setToolTip(tr("Drag the handles to choose the start and the end"));
}
