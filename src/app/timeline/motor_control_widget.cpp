/*
 * Builds a 70 x 70 pan-and-tilt pad of four arrow buttons, plus a hidden left and right pair for
 * the two-button layout, and turns presses into motorDirectionTriggered signals. Each button
 * carries its Direction as a dynamic property. A press stores the button in held_ and starts the
 * repeating timer, each timeout emits the held direction, and the release emits it once more and
 * clears held_. A layout change or hiding lets go of a held button first.
 */
#include "app/timeline/motor_control_widget.h"

#include "app/timeline/timeline_icon.h"
#include "app/timeline/timeline_style.h"
#include "app/timeline/ui_timer.h"

#include <QPainter>
#include <QPushButton>
#include <QVariant>

// The property under which makeButton stores each button's direction and from which the slots read
// it back.
static const char* const kDirectionProperty = "motorDirection";

MotorControlWidget::MotorControlWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MotorControlWidget"));
    setStyleSheet(TimelineStyle::sheet());
    setFixedSize(70, 70);
    setAttribute(Qt::WA_TranslucentBackground);
    left_btn_ = makeButton(Left);
    up_btn_ = makeButton(Up);
    right_btn_ = makeButton(Right);
    down_btn_ = makeButton(Down);
    pan_left_btn_ = makeButton(Left);
    pan_right_btn_ = makeButton(Right);
    for (QPushButton* btn : {left_btn_, up_btn_, right_btn_, down_btn_, pan_left_btn_, pan_right_btn_})
        btn->setFixedSize(22, 19);
    // Up is centred at x = 24, y = 3; down at y = 48; left at x = 2 and right at x = 46, both at y
    // = 25. The pan pair sits on either side of the centre 35, at x = 11 and x = 37.
    up_btn_->move((70 - 22) / 2, 3);
    down_btn_->move((70 - 22) / 2, 70 - 3 - 19);
    left_btn_->move(2, (70 - 19) / 2);
    right_btn_->move(70 - 2 - 22, (70 - 19) / 2);
    pan_left_btn_->move(35 - 2 - 22, (70 - 19) / 2);
    pan_right_btn_->move(35 + 2, (70 - 19) / 2);
    pan_left_btn_->hide();
    pan_right_btn_->hide();
    // The first timer: setRepeatTimer has nothing to delete yet.
    setRepeatTimer(new QtUiTimer);
}

QPushButton* MotorControlWidget::makeButton(Direction direction) {
    // Both tables are indexed by the Direction value, 1 to 4, so entry 0 is never read. The pan
    // pair gets the same object names as the left and right arrows.
    static const char* const names[] = {"", "yuntai_left_btn", "yuntai_right_btn", "yuntai_up_btn", "yuntai_down_btn"};
    static const TimelineIcon::Shape shapes[] = {TimelineIcon::ChevronLeft, TimelineIcon::ChevronLeft,
                                                 TimelineIcon::ChevronRight, TimelineIcon::ChevronUp,
                                                 TimelineIcon::ChevronDown};
    auto* btn = new QPushButton(this);
    btn->setObjectName(QString::fromLatin1(names[direction]));
    btn->setProperty(kDirectionProperty, int(direction));
    btn->setIcon(TimelineIcon::icon(shapes[direction]));
    btn->setIconSize(QSize(16, 16));
    btn->setFocusPolicy(Qt::NoFocus);
    btn->setCursor(Qt::PointingHandCursor);
    // Qt's own auto-repeat would emit pressed and released again and again; the timer does the
    // repeating, so each hold brings one press and one release.
    btn->setAutoRepeat(false);
    connect(btn, &QPushButton::pressed, this, &MotorControlWidget::onPressed);
    connect(btn, &QPushButton::released, this, &MotorControlWidget::onReleased);
    return btn;
}

QPushButton* MotorControlWidget::button(Direction direction) const {
    switch (direction) {
        // In the two-button layout Left and Right give the pan pair and Up and Down give null; a
        // value outside the enum also gives null.
        case Left: return two_buttons_ ? pan_left_btn_ : left_btn_;
        case Right: return two_buttons_ ? pan_right_btn_ : right_btn_;
        case Up: return two_buttons_ ? nullptr : up_btn_;
        case Down: return two_buttons_ ? nullptr : down_btn_;
    }
    return nullptr;
}

void MotorControlWidget::setTwoButtonLayout(bool two_buttons) {
    if (two_buttons == two_buttons_) return;
    // A direction held while the layout changes is let go first.
    if (held_) {
        // Shown as let go, then released as by the user: the timer stops and the direction goes
        // out once more.
        held_->setDown(false);
        onReleased();
    }
    two_buttons_ = two_buttons;
    for (QPushButton* btn : {left_btn_, up_btn_, right_btn_, down_btn_}) btn->setVisible(!two_buttons);
    pan_left_btn_->setVisible(two_buttons);
    pan_right_btn_->setVisible(two_buttons);
    update();
}

void MotorControlWidget::setRepeatTimer(UiTimer* timer) {
    // Stopped before it is deleted; the new timer is parented to this widget, so it is destroyed
    // with it.
    if (repeat_timer_) repeat_timer_->stop();
    delete repeat_timer_;
    repeat_timer_ = timer;
    repeat_timer_->setParent(this);
    repeat_timer_->setSingleShot(false);
    connect(repeat_timer_, &UiTimer::timeout, this, &MotorControlWidget::onRepeat);
}

void MotorControlWidget::onPressed() {
    // A sender that is not a push button leaves held_ null and starts no timer.
    held_ = qobject_cast<QPushButton*>(sender());
    // The first command comes after 300 ms, not at the press, so a shorter click emits only from
    // onReleased.
    if (held_) repeat_timer_->start(kRepeatMs);
}

void MotorControlWidget::onRepeat() {
    if (!held_) {
        repeat_timer_->stop();
        return;
    }
    emit motorDirectionTriggered(held_->property(kDirectionProperty).toInt());
}

void MotorControlWidget::onReleased() {
    // A release with nothing held, as after hideEvent, emits nothing.
    if (!held_) return;
    const int direction = held_->property(kDirectionProperty).toInt();
    repeat_timer_->stop();
    held_ = nullptr;
    emit motorDirectionTriggered(direction);
}

void MotorControlWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0x2E, 0x34, 0x40), 1));
    p.setBrush(QColor(20, 23, 28, 184));
    if (two_buttons_) {
        // A rounded bar behind the pair.
        p.drawRoundedRect(QRectF(35 - 30 + 0.5, (70 - 27) / 2.0 + 0.5, 59, 26), 6, 6);
        return;
    }
    // A round pad behind the four arrows.
    p.drawEllipse(QRectF(0.5, 0.5, width() - 1, height() - 1));
    p.setBrush(QColor(0x25, 0x2A, 0x33));
    // A darker 18-pixel disc at the centre of the pad.
    p.drawEllipse(QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18));
}

void MotorControlWidget::hideEvent(QHideEvent* event) {
    // Out of sight the held button can no longer be let go: the camera stops
    // where it is, without one more step.
    if (held_) {
        repeat_timer_->stop();
        held_->setDown(false);
        held_ = nullptr;
    }
    QWidget::hideEvent(event);
}
