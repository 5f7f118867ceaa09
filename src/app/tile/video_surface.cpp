/*
 * Shows one tile's picture and zooms it digitally by growing and moving the label inside the
 * parent that clips it. setFrame stores an image and repaints only the part the parent shows, and
 * paintEvent copies or stretches just that part of the frame. zoomIn pushes the geometry to return
 * to onto a stack, zoomOut pops it and resetZoom empties it; each level change emits zoomChanged.
 * Wheel zoom and dragging act only when zoomKeysActive holds, which reads one zoom-mode flag
 * shared by all surfaces.
 */
#include "app/tile/video_surface.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <atomic>
#include <cmath>

namespace {

// A single atomic flag for every surface; zoomMode and setZoomMode are its only readers and
// writers.
std::atomic<bool> g_zoomMode{false};

// A null pixmap, when the image cannot be loaded, falls back to the cross cursor.
QCursor cursorFrom(const char* path) {
    const QPixmap pixmap{QString::fromLatin1(path)};
    return pixmap.isNull() ? QCursor(Qt::CrossCursor) : QCursor(pixmap);
}

}  // namespace

VideoSurface::VideoSurface(QWidget* parent)
    : QLabel(parent),
      zoomInCursor_(cursorFrom(":/res/imgs/zoom_in.png")),
      zoomOutCursor_(cursorFrom(":/res/imgs/zoom_out.png")) {
    setObjectName(QStringLiteral("video_surface_"));
    // Every pixel is painted here: no background fill by Qt first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events come even with no button pressed; mouseMoveEvent passes them on to QLabel unless
    // a drag is under way.
    setMouseTracking(true);
}

bool VideoSurface::zoomMode() {
    return g_zoomMode.load();
}

void VideoSurface::setZoomMode(bool on) {
    g_zoomMode.store(on);
}

bool VideoSurface::zoomKeysActive(Qt::KeyboardModifiers modifiers) {
    // Ctrl counts when either the event's modifiers or the keyboard's current state has it, so an
    // event that carries no modifiers still zooms while Ctrl is held.
    return zoomMode() || (modifiers & Qt::ControlModifier) ||
           (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
}

bool VideoSurface::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    // A style sheet rule that reaches this label (a transparent background
    // for every label of the tile) turns the opaque-paint attribute off when
    // it polishes the widget. Without it every new picture repaints the
    // tile, the page and the window behind the surface first.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) &&
        !testAttribute(Qt::WA_OpaquePaintEvent))
        setAttribute(Qt::WA_OpaquePaintEvent);
    return handled;
}

void VideoSurface::setFrame(const QImage& frame) {
    frame_ = frame;
    update(visibleRect());
}

void VideoSurface::clearFrame() {
    frame_ = QImage();
    update();
}

// The stack and the last zoomed rect are dropped together, so a later zoomOut has nothing to
// return to; zoomChanged(0) goes out only if the level was above 0.
void VideoSurface::resetZoom(const QRect& area) {
    savedGeometry_.clear();
    lastGeometry_ = QRect();
    const bool changed = zoomLevel_ != 0;
    zoomLevel_ = 0;
    setGeometry(area);
    if (changed) emit zoomChanged(0);
}

void VideoSurface::zoomIn(int px, int py) {
    if (zoomLevel_ >= kMaxZoomLevel) return;
    const QPoint topLeft = pos();
    const int w = width();
    const int h = height();
    // At level 0 the way back is the current size at the parent's origin; at deeper levels it is
    // the rect the previous zoomIn left.
    savedGeometry_.push_back(zoomLevel_ == 0 ? QRect(0, 0, w, h) : lastGeometry_);
    // Example: 400 x 300 grows to 560 x 420; int() drops any fraction.
    const int nw = int(w * kZoomStep);
    const int nh = int(h * kZoomStep);
    resize(nw, nh);
    // The point grows by 1.4 with the label: moving back by 0.4 times it keeps
    // it under the pointer.
    const int nx = int(topLeft.x() - px * kZoomShift);
    // Example: at (0, 0) with the pointer at (100, 50), the surface moves to (-40, -20); the
    // picture point that was at 100 is now at 140 in the surface, and -40 + 140 = 100, still under
    // the pointer.
    const int ny = int(topLeft.y() - py * kZoomShift);
    move(nx, ny);
    ++zoomLevel_;
    lastGeometry_ = QRect(nx, ny, nw, nh);
    emit zoomChanged(zoomLevel_);
}

void VideoSurface::zoomOut(int px, int py) {
    Q_UNUSED(px);
    Q_UNUSED(py);
    // The pointer plays no part: zooming out restores exactly the rect the matching zoomIn saved.
    // At level 0 or with an empty stack nothing happens.
    if (zoomLevel_ <= 0 || savedGeometry_.isEmpty()) return;
    const QRect g = savedGeometry_.takeLast();
    resize(g.width(), g.height());
    move(g.x(), g.y());
    --zoomLevel_;
    emit zoomChanged(zoomLevel_);
}

QRect VideoSurface::visibleRect() const {
    QRect r = rect();
    // The parent's rect mapped into surface coordinates. Example: a 560 x 420 surface at (-40,
    // -20) in a 400 x 300 parent gives (40, 20, 400, 300).
    if (parentWidget()) r &= QRect(mapFromParent(QPoint(0, 0)), parentWidget()->size());
    return r;
}

QRect VideoSurface::sourceRectFor(const QRect& target) const {
    // No frame or a zero-sized surface gives an empty rect, which also keeps the divisions from
    // dividing by zero.
    if (frame_.isNull() || width() <= 0 || height() <= 0) return QRect();
    const double sx = double(frame_.width()) / width();
    const double sy = double(frame_.height()) / height();
    const int x0 = int(target.left() * sx);
    const int y0 = int(target.top() * sy);
    // Example: a 400 x 300 frame on a 560 x 420 surface with target (40, 20, 400, 300): scale
    // 0.714, x0 = 28, y0 = 14, x1 = ceil(440 x 0.714) = 315, y1 = 229; the ends are clamped to the
    // frame.
    const int x1 = qMin(frame_.width(), int(std::ceil((target.right() + 1) * sx)));
    const int y1 = qMin(frame_.height(), int(std::ceil((target.bottom() + 1) * sy)));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

void VideoSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only the dirty part that the parent shows is drawn; nothing at all when none of it is
    // visible.
    const QRect target = event->rect() & visibleRect();
    if (target.isEmpty()) return;
    if (frame_.isNull()) {
        // With opaque painting Qt fills nothing first, so an empty surface must be drawn black
        // here.
        painter.fillRect(target, Qt::black);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // Sizes are compared in device pixels: on a 2x screen a 200 x 100 surface matches a 400 x 200
    // frame, and the source is the target scaled by 2.
    if (frame_.width() == qRound(width() * dpr) && frame_.height() == qRound(height() * dpr)) {
        // The usual case: the picture is of this size, a plain copy.
        const QRect source(QPoint(qRound(target.left() * dpr), qRound(target.top() * dpr)),
                           QSize(qRound(target.width() * dpr), qRound(target.height() * dpr)));
        painter.drawImage(QRectF(target), frame_, QRectF(source));
        return;
    }
    // Zoomed past the picture's own size, or between a resize and the first
    // picture of the new size: stretch only what is visible.
    painter.drawImage(QRectF(target), frame_, QRectF(sourceRectFor(target)));
}

void VideoSurface::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // Ignoring passes the event to the parent, so scrolling with no vertical step, mostly
    // sideways, or without the zoom keys is left to it.
    if (delta.y() == 0 || qAbs(delta.x()) > qAbs(delta.y()) || !zoomKeysActive(event->modifiers())) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    // Zero was excluded above, so this branch means a step down: zoom out.
    if (delta.y() < 1)
        zoomOut(p.x(), p.y());
    else
        zoomIn(p.x(), p.y());
    event->accept();
}

void VideoSurface::mousePressEvent(QMouseEvent* event) {
    // A drag starts on any button; the surface follows the pointer's offset from these two
    // positions.
    dragging_ = true;
    pressGlobal_ = event->globalPos();
    pressPos_ = pos();
    QLabel::mousePressEvent(event);
}

void VideoSurface::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && zoomKeysActive(event->modifiers())) {
        // Global positions keep the offset right while the surface moves under the pointer.
        move(pressPos_ + (event->globalPos() - pressGlobal_));
        event->accept();
        return;
    }
    QLabel::mouseMoveEvent(event);
}

void VideoSurface::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QLabel::mouseReleaseEvent(event);
}

void VideoSurface::enterEvent(QEvent* event) {
    if (zoomMode()) {
        // The keyboard is taken while the pointer is over the surface, so that Alt reaches
        // keyPressEvent; leaveEvent gives it back.
        grabKeyboard();
        updateCursor();
    }
    QLabel::enterEvent(event);
}

void VideoSurface::leaveEvent(QEvent* event) {
    if (zoomMode()) {
        releaseKeyboard();
        unsetCursor();
    }
    QLabel::leaveEvent(event);
}

void VideoSurface::keyPressEvent(QKeyEvent* event) {
    if (zoomMode() && event->key() == Qt::Key_Alt) {
        // Each Alt press toggles the mode; the cursor shows which one is on.
        altMode_ = !altMode_;
        updateCursor();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void VideoSurface::updateCursor() {
    setCursor(altMode_ ? zoomOutCursor_ : zoomInCursor_);
}
