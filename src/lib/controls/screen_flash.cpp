/*
 * Paints a white layer over a window, and a property animation takes its opacity from kStart to 0
 * over the given time. When the animation finishes, the widget deletes itself. A filter on the
 * window keeps the layer the window's size and on top.
 */
#include "controls/screen_flash.h"

#include <QEvent>
#include <QPainter>
#include <QPropertyAnimation>

ScreenFlash::ScreenFlash(QWidget* window, int durationMs) : QWidget(window) {
    setObjectName(QStringLiteral("screen_flash_"));
    // Clicks pass through to the window's widgets while the flash fades.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);

    fade_ = new QPropertyAnimation(this, "strength", this);
    fade_->setDuration(durationMs);
    fade_->setStartValue(kStart);
    fade_->setEndValue(0.0);
    // deleteLater waits for the event loop, so the widget outlives the finished emission.
    connect(fade_, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    fade_->start();
    show();
    raise();
}

void ScreenFlash::setStrength(qreal strength) {
    strength_ = strength;
    update();
}

void ScreenFlash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor white(Qt::white);
    // The value is clamped because setStrength accepts any value.
    white.setAlphaF(qBound<qreal>(0.0, strength_, 1.0));
    p.fillRect(rect(), white);
}

// Keeps covering the window when it is resized, and stays above children
// the window raises while the flash runs.
bool ScreenFlash::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (event->type() == QEvent::ChildAdded) raise();
    }
    return QWidget::eventFilter(watched, event);
}
