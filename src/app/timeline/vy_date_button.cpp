/*
 * Forwards left-button presses and drags of a checkable date button to its listeners, and ends a
 * press that setDragged flagged as a drag without toggling.
 */
#include "app/timeline/vy_date_button.h"

#include <QMouseEvent>

VyDateButton::VyDateButton(const QDate& date, QWidget* parent) : QPushButton(parent), date_(date) {
    setObjectName(QStringLiteral("btnDate"));
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void VyDateButton::mousePressEvent(QMouseEvent* event) {
    // Each press starts out undragged, so a flag left over from an earlier gesture cannot swallow
    // this press's toggle.
    dragged_ = false;
    if (event->button() == Qt::LeftButton) emit mousePressed(event);
    QPushButton::mousePressEvent(event);
}

void VyDateButton::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) emit mouseMoved(event);
    QPushButton::mouseMoveEvent(event);
}

void VyDateButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragged_) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    // The press scrolled the row: end it as if released outside the button,
    // so that it does not toggle.
    dragged_ = false;
    // A release at (-1, -1) lies outside the button, so QPushButton unpresses it without emitting
    // clicked or toggling the check state.
    QMouseEvent outside(event->type(), QPointF(-1, -1), event->windowPos(), event->screenPos(), event->button(),
                        event->buttons(), event->modifiers());
    QPushButton::mouseReleaseEvent(&outside);
    event->accept();
}
