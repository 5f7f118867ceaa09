/*
 * Loops a numbered series of pictures on a timer that runs only while the widget is shown. Each
 * tick advances the frame modulo the count, loads that frame's picture into current_ and repaints.
 * Painting fits and centres the picture; if it failed to load, painting draws an arc whose angle
 * follows the same frame index.
 */
#include "controls/frame_animation.h"

#include <QPainter>
#include <QPainterPath>

FrameAnimation::FrameAnimation(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VyAntimationWidget"));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (paths_.isEmpty()) return;
        frame_ = (frame_ + 1) % paths_.size();
        current_ = QPixmap(paths_.at(frame_));
        update();
    });
}

FrameAnimation* FrameAnimation::loading(QWidget* parent) {
    auto* w = new FrameAnimation(parent);
    w->setFixedSize(162, 162);
    // 26 frames at 50 ms each make one loop last 1.3 seconds.
    w->setFrames(QStringLiteral(":/res/gif/state_sequencen_"), 26, 50);
    return w;
}

void FrameAnimation::setFrames(const QString& prefix, int count, int intervalMs) {
    paths_.clear();
    for (int i = 0; i < count; ++i) paths_ << QStringLiteral("%1%2.png").arg(prefix).arg(i);
    frame_ = 0;
    // A count of 0 or less leaves no paths and a null picture, so the arc is drawn and start()
    // does nothing.
    current_ = paths_.isEmpty() ? QPixmap() : QPixmap(paths_.first());
    timer_.setInterval(intervalMs);
    update();
}

void FrameAnimation::start() {
    if (!paths_.isEmpty()) timer_.start();
}

void FrameAnimation::stop() {
    timer_.stop();
}

// Runs only while visible: hidden pages cost no timer ticks.
void FrameAnimation::showEvent(QShowEvent* event) {
    start();
    QWidget::showEvent(event);
}

void FrameAnimation::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

void FrameAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!current_.isNull()) {
        const QSize s = current_.size().scaled(size(), Qt::KeepAspectRatio);
        // Example: a 100x50 picture in a 162x162 widget scales to 162x81 and is drawn at y 40.
        p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), current_);
        return;
    }
    // Fallback: a turning arc in the accent colour over a faint ring.
    const int side = qMin(width(), height()) * 2 / 5;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor(0x2E, 0x34, 0x40), 4));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(0x2F, 0x80, 0xED), 4, Qt::SolidLine, Qt::RoundCap));
    const int steps = paths_.isEmpty() ? 1 : int(paths_.size());
    // Angles are in sixteenths of a degree, and negative values turn clockwise. With 26 frames,
    // frame 13 starts the quarter arc at -2880, that is -180 degrees. An empty list uses a steps
    // value of 1, so there is no division by zero.
    p.drawArc(r, -frame_ * 360 * 16 / steps, 90 * 16);
}
