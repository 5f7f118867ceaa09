/*
 * Adapts a QTimer, owned as a child, to the UiTimer interface by forwarding each call to it and
 * re-emitting its timeout as UiTimer::timeout.
 */
#include "app/timeline/ui_timer.h"

#include <QTimer>

QtUiTimer::QtUiTimer(QObject* parent) : UiTimer(parent), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &UiTimer::timeout);
}

void QtUiTimer::start(int interval_ms) {
    timer_->start(interval_ms);
}

void QtUiTimer::stop() {
    timer_->stop();
}

bool QtUiTimer::isActive() const {
    return timer_->isActive();
}

void QtUiTimer::setSingleShot(bool single_shot) {
    timer_->setSingleShot(single_shot);
}
