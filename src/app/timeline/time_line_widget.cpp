#include "app/timeline/time_line_widget.h"

#include "app/timeline/ui_timer.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

const QColor TimeLineWidget::kPlainColor(101, 50, 12, 220);
const QColor TimeLineWidget::kMotionColor(152, 76, 19, 220);
const QColor TimeLineWidget::kSavedColor(12, 63, 101, 220);
const QColor TimeLineWidget::kCursorColor(254, 77, 0, 240);
const QColor TimeLineWidget::kAlertColor(189, 61, 75, 255);
const QColor TimeLineWidget::kScaleColor(128, 127, 126, 255);
const QColor TimeLineWidget::kRangeColor(0x2F, 0x80, 0xED, 255);

TimeLineWidget::TimeLineWidget(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TimeLineWidget"));
    setMouseTracking(false);
    setMinimumHeight(48);
    setCursor(Qt::OpenHandCursor);
    setSelectionTimer(new QtUiTimer);
}

TimeLineWidget::~TimeLineWidget() = default;

void TimeLineWidget::setSelectionTimer(UiTimer* timer) {
    delete selection_timer_;
    selection_timer_ = timer;
    selection_timer_->setParent(this);
    selection_timer_->setSingleShot(true);
    connect(selection_timer_, &UiTimer::timeout, this, &TimeLineWidget::onSelectionTimeout);
}

QColor TimeLineWidget::areaColor(int type) {
    switch (type) {
        case 1: return kMotionColor;
        case 2: return kSavedColor;
        default: return kPlainColor;
    }
}

qint64 TimeLineWidget::leftEdge() const {
    return qint64(position_) - (width() * seconds_per_pixel_) / 2;
}

int TimeLineWidget::xOf(qint64 t) const {
    return int((t - leftEdge()) / seconds_per_pixel_);
}

bool TimeLineWidget::beginRangeChoice() {
    range_.setAreas(areas_);
    if (!range_.begin(position_)) return false;
    // Whatever was about to be played is not: the view is the user's now.
    selection_timer_->stop();
    choosing_range_ = true;
    grabbed_ = Handle::None;
    // Both handles in view and apart: the range over about half the width.
    const qint64 span = qint64(range_.end()) - range_.start();
    setScale(int(qMin<qint64>(kMaxScale, (2 * span + width() - 1) / qMax(1, width()))));
    position_ = int(range_.start() + span / 2);
    update();
    emit rangeChanged(range_.start(), range_.end());
    return true;
}

void TimeLineWidget::endRangeChoice() {
    if (!choosing_range_) return;
    choosing_range_ = false;
    grabbed_ = Handle::None;
    range_.clear();
    update();
}

void TimeLineWidget::reset() {
    endRangeChoice();
    selection_timer_->stop();
    areas_.clear();
    position_ = 0;
    press_x_ = -1;
    dragged_ = false;
    live_ = true;
    update();
}

void TimeLineWidget::setScale(int seconds_per_pixel) {
    seconds_per_pixel_ = qBound(kMinScale, seconds_per_pixel, kMaxScale);
    update();
}

void TimeLineWidget::updateTimeAreas(QVector<TimeAreaHeader> vec_time) {
    areas_ = std::move(vec_time);
    if (choosing_range_) {
        range_.setAreas(areas_);
        if (!range_.isValid()) {
            choosing_range_ = false;
            grabbed_ = Handle::None;
            emit rangeChanged(0, 0);
        }
    }
    // Before the first frame the scale has no time of its own: show the
    // newest recordings rather than 1970.
    if (position_ == 0 && !areas_.isEmpty() && press_x_ == -1) position_ = areas_.last().end();
    update();
}

void TimeLineWidget::updateCurrentDate(QDate date) {
    if (areas_.isEmpty()) return;
    // A chosen day is reported at once; a pending drag selection would only
    // repeat an older choice.
    selection_timer_->stop();
    if (date.isNull()) {
        live_ = true;
        position_ = areas_.last().end();
    } else {
        live_ = false;
        position_ = int(date.startOfDay().toSecsSinceEpoch());
    }
    update();
    // While a range is chosen, a day only brings its recordings into view.
    if (!choosing_range_) emit locationSelected(position_);
}

void TimeLineWidget::updateCurrentTimestamp(int timestamp) {
    // The frames shown must not pull the scale away from under a drag or a
    // choice that is about to be reported.
    if (press_x_ != -1 || selection_timer_->isActive() || choosing_range_) return;
    if (position_ == timestamp) return;
    position_ = timestamp;
    update();
}

void TimeLineWidget::goLeft() {
    position_ -= kStepSeconds;
    restartSelectionDelay();
    update();
}

void TimeLineWidget::goRight() {
    if (areas_.isEmpty()) return;
    position_ += kStepSeconds;
    restartSelectionDelay();
    update();
}

void TimeLineWidget::restartSelectionDelay() {
    pending_position_ = position_;
    selection_timer_->start(kSelectionDelayMs);
}

void TimeLineWidget::onSelectionTimeout() {
    // A drag still under way reports when it ends; moving the view while a
    // range is chosen plays nothing.
    if (press_x_ != -1 || choosing_range_) return;
    update();  // the time tip goes
    emit locationSelected(pending_position_);
}

void TimeLineWidget::mousePressEvent(QMouseEvent* event) {
    // An empty scale shows nothing to drag.
    if (event->button() != Qt::LeftButton || areas_.isEmpty()) {
        QFrame::mousePressEvent(event);
        return;
    }
    press_x_ = event->pos().x();
    dragged_ = false;
    grabbed_ = Handle::None;
    if (choosing_range_) {
        // The nearer handle within reach; the end wins when they touch, so
        // that a range squeezed to one second can still grow.
        const int ds = qAbs(press_x_ - xOf(range_.start()));
        const int de = qAbs(press_x_ - xOf(range_.end()));
        if (de <= kHandleGrip && de <= ds)
            grabbed_ = Handle::End;
        else if (ds <= kHandleGrip)
            grabbed_ = Handle::Start;
    }
    setCursor(grabbed_ != Handle::None ? Qt::SizeHorCursor : Qt::ClosedHandCursor);
    event->accept();
}

void TimeLineWidget::mouseMoveEvent(QMouseEvent* event) {
    if (press_x_ == -1) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const int x = event->pos().x();
    if (x == press_x_) return;
    if (grabbed_ != Handle::None) {
        const qint64 t = leftEdge() + qint64(x) * seconds_per_pixel_;
        if (grabbed_ == Handle::Start)
            range_.moveStart(int(t));
        else
            range_.moveEnd(int(t));
        press_x_ = x;
        dragged_ = true;
        update();
        emit rangeChanged(range_.start(), range_.end());
        event->accept();
        return;
    }
    // Dragging to the right brings earlier times under the cursor.
    position_ += seconds_per_pixel_ * (press_x_ - x);
    press_x_ = x;
    dragged_ = true;
    emit locationChanged(position_);
    restartSelectionDelay();
    update();
    event->accept();
}

void TimeLineWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || press_x_ == -1) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    const int x = event->pos().x();
    if (grabbed_ != Handle::None) {
        grabbed_ = Handle::None;
        press_x_ = -1;
        dragged_ = false;
        setCursor(Qt::OpenHandCursor);
        update();
        event->accept();
        return;
    }
    if (choosing_range_ && !dragged_ && x == press_x_) {
        // A click while choosing neither plays nor moves the view.
        press_x_ = -1;
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    if (!dragged_ && x == press_x_) {
        // A click without travel brings the time clicked on under the cursor,
        // so that a click in a recording plays from there.
        position_ += seconds_per_pixel_ * (x - width() / 2);
        emit locationChanged(position_);
    } else if (x != press_x_) {
        position_ += seconds_per_pixel_ * (press_x_ - x);
        emit locationChanged(position_);
    }
    press_x_ = -1;
    dragged_ = false;
    setCursor(Qt::OpenHandCursor);
    restartSelectionDelay();
    update();
    event->accept();
}

void TimeLineWidget::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy == 0 || areas_.isEmpty()) {
        // Sideways turns and an empty scale leave the wheel to the tile.
        event->ignore();
        return;
    }
    // Over the scale the wheel zooms it: away from the user finer, toward
    // coarser; one step per notch, also from fine-grained wheels.
    wheel_delta_ += dy;
    const int steps = wheel_delta_ / 120;
    wheel_delta_ -= steps * 120;
    if (steps != 0) setScale(seconds_per_pixel_ - steps);
    event->accept();
}

void TimeLineWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Without recordings there is nothing to place on the scale.
    if (areas_.isEmpty()) return;
    QPainter p(this);
    const qint64 left_edge = qint64(position_) - (width() * seconds_per_pixel_) / 2;
    paintAreas(p, left_edge);
    paintScale(p, left_edge);
    if (choosing_range_)
        paintRange(p);
    else
        paintCursor(p);
    // While the scale is moved by hand, the time about to be chosen.
    if (press_x_ != -1 || selection_timer_->isActive()) paintTimeTip(p);
}

void TimeLineWidget::paintTimeTip(QPainter& p) {
    // Under a handle being dragged, that end's time.
    const int at = grabbed_ == Handle::Start ? range_.start() : grabbed_ == Handle::End ? range_.end() : position_;
    const QString text = QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("MM/dd hh:mm:ss"));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text) + 12;
    const int h = fm.height() + 2;
    int x = width() / 2 - w / 2;
    x = qBound(0, x, qMax(0, width() - w));
    const QRect box(x, 1, w, h);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kAlertColor);
    p.drawRoundedRect(box, 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0xE6, 0xE9, 0xEF));
    p.drawText(box, Qt::AlignCenter, text);
}

void TimeLineWidget::paintAreas(QPainter& p, qint64 left_edge) {
    const int w = width();
    const int h = height();
    qint64 last_x2 = 0;
    for (const TimeAreaHeader& area : areas_) {
        qint64 x1 = (qint64(area.start) - left_edge) / seconds_per_pixel_;
        qint64 x2 = x1 + area.length / seconds_per_pixel_;
        if (x1 < 0) x1 = 0;
        if (x2 > w) x2 = w;
        last_x2 = x2;
        if (x2 <= x1) continue;
        QColor outline = areaColor(area.type);
        outline.setAlpha(20);
        p.setPen(outline);
        p.setBrush(areaColor(area.type));
        p.drawRect(QRect(int(x1), 0, int(qMax<qint64>(1, x2 - x1)), h));
    }
    // While live, the stretch since the last recording up to now is still
    // being recorded.
    if (live_ && last_x2 > 0 && last_x2 < w / 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPlainColor);
        p.drawRect(QRect(int(last_x2), 0, w / 2 - int(last_x2), h));
    }
}

void TimeLineWidget::paintScale(QPainter& p, qint64 left_edge) {
    const int w = width();
    const int h = height();
    const QTime left_time = QDateTime::fromSecsSinceEpoch(left_edge).time();
    // The next five-minute mark strictly after the left edge.
    qint64 offset = (5 - left_time.minute() % 5) * 60 - left_time.second();

    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(QPen(kScaleColor, 1));
    p.setBrush(Qt::NoBrush);
    for (int x = int(offset / seconds_per_pixel_); x < w; x = int(offset / seconds_per_pixel_)) {
        const QDateTime mark = QDateTime::fromSecsSinceEpoch(left_edge + offset);
        const int minute = mark.time().minute();
        const int hour = mark.time().hour();
        if (minute == 0 || minute == 30)
            p.drawLine(x, 5, x, h - 5);
        else
            p.drawLine(x, 20, x, h - 20);
        if (minute % 30 == 0) p.drawText(x + 3, h - 5, mark.time().toString(QStringLiteral("hh:mm")));
        if (minute == 0 && (hour == 0 || hour == 23)) {
            const QDate d = mark.date();
            p.drawText(x + 3, 12, QString::asprintf("%02d/%02d", d.month(), d.day()));
        }
        offset += kStepSeconds;
    }
}

void TimeLineWidget::paintRange(QPainter& p) {
    const int h = height();
    const int x1 = xOf(range_.start());
    const int x2 = xOf(range_.end());
    QColor shade = kRangeColor;
    shade.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRect(QRect(x1, 0, qMax(1, x2 - x1), h));
    // A handle: a line over the full height with a grip in the middle.
    for (const int x : {x1, x2}) {
        p.setPen(QPen(kRangeColor, 2));
        p.drawLine(x, 0, x, h);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(kRangeColor);
        p.drawRoundedRect(QRectF(x - 4, h / 2 - 8, 8, 16), 3, 3);
        p.setPen(QPen(QColor(0xE6, 0xE9, 0xEF), 1));
        p.drawLine(QPointF(x - 1, h / 2 - 4), QPointF(x - 1, h / 2 + 4));
        p.drawLine(QPointF(x + 1, h / 2 - 4), QPointF(x + 1, h / 2 + 4));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

void TimeLineWidget::paintCursor(QPainter& p) {
    const int w = width();
    const int h = height();
    const int cx = w / 2;
    p.setPen(QPen(kCursorColor, 2));
    p.drawLine(cx, 0, cx, h - 7);
    QPainterPath triangle;
    triangle.moveTo(cx, h - 7);
    triangle.lineTo(cx + 6, h);
    triangle.lineTo(cx - 6, h);
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(triangle, kCursorColor);
    p.setRenderHint(QPainter::Antialiasing, false);
}
