/*
 * Lets the user resize a window without a system frame by dragging its edges, through an
 * application-wide event filter. While no left button is held, mouse moves set an override cursor
 * for the edges under the pointer. A left press in the border records those edges, the press point
 * and the window geometry. Later moves compute the new rectangle from that record and show it as a
 * rubber band, and the release applies it. While the window is hidden, maximised or full screen,
 * the filter drops the cursor and any drag.
 */
#include "app/window/frameless_helper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

// The helper is a child of the window and is deleted with it.
FramelessHelper::FramelessHelper(QWidget* window) : QObject(window), window_(window) {
    // Mouse tracking sends move events with no button held, which the hover cursor needs.
    window_->setMouseTracking(true);
    window_->setAttribute(Qt::WA_Hover);
    // The edge zones lie over child widgets, so the pointer is watched for
    // the whole application and only events inside this window count.
    qApp->installEventFilter(this);
}

FramelessHelper::~FramelessHelper() {
    // Undoes the one override this helper may still have set, or the resize cursor would stay over
    // the whole application.
    if (cursorOverridden_) QApplication::restoreOverrideCursor();
    // The rubber band is created without a parent, so it is deleted here.
    delete band_;
}

Qt::Edges FramelessHelper::edgesAt(const QPoint& pos, const QSize& size, int border) {
    Qt::Edges e;
    // A point outside the window has no edge, for example (-1, 10).
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height()) return e;
    // Corners set two bits: in 800x600 with border 5, the point (2, 598) gives Left and Bottom,
    // since x < 5 and y >= 595.
    if (pos.x() < border) e |= Qt::LeftEdge;
    if (pos.x() >= size.width() - border) e |= Qt::RightEdge;
    if (pos.y() < border) e |= Qt::TopEdge;
    if (pos.y() >= size.height() - border) e |= Qt::BottomEdge;
    return e;
}

Qt::CursorShape FramelessHelper::cursorFor(Qt::Edges e) {
    if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge)) return Qt::SizeFDiagCursor;
    if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge)) return Qt::SizeBDiagCursor;
    if (e == Qt::LeftEdge || e == Qt::RightEdge) return Qt::SizeHorCursor;
    if (e == Qt::TopEdge || e == Qt::BottomEdge) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

QRect FramelessHelper::resized(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum) {
    int left = start.left(), top = start.top(), right = start.right(), bottom = start.bottom();
    // QRect's right() is left + width - 1, hence the ±1: with left 100, right 899, minimum width
    // 300 and delta.x +600, left becomes min(700, 600) = 600, a width of 300.
    if (edges & Qt::LeftEdge) left = qMin(left + delta.x(), right - minimum.width() + 1);
    if (edges & Qt::RightEdge) right = qMax(right + delta.x(), left + minimum.width() - 1);
    if (edges & Qt::TopEdge) top = qMin(top + delta.y(), bottom - minimum.height() + 1);
    if (edges & Qt::BottomEdge) bottom = qMax(bottom + delta.y(), top + minimum.height() - 1);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool FramelessHelper::active() const {
    return window_->isVisible() && !window_->isMaximized() && !window_->isFullScreen();
}

void FramelessHelper::setCursorShape(Qt::Edges edges) {
    // Override cursors form a stack in QApplication; skipping the same edges and restoring before
    // each set keeps one entry at most.
    if (edges == hoverEdges_) return;
    hoverEdges_ = edges;
    if (cursorOverridden_) {
        QApplication::restoreOverrideCursor();
        cursorOverridden_ = false;
    }
    if (edges) {
        QApplication::setOverrideCursor(cursorFor(edges));
        cursorOverridden_ = true;
    }
}

bool FramelessHelper::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // Only mouse moves, presses and releases matter; everything else passes untouched.
    if (t != QEvent::MouseMove && t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events reach whichever widget is under the pointer, children included; widgets of other
    // windows are ignored.
    if (!widget || widget->window() != window_) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (!active()) {
        setCursorShape({});
        // A drag under way is dropped and its band hidden without applying.
        if (resizing_ && band_) band_->hide();
        resizing_ = false;
        return false;
    }
    // The watched widget may be a child, so the point is mapped from global to the window's
    // coordinates.
    const QPoint pos = window_->mapFromGlobal(me->globalPos());
    if (t == QEvent::MouseMove) {
        if (resizing_) {
            // Each move works from the press snapshot, not the previous move, so nothing
            // accumulates; the parentless band takes screen coordinates like the top-level
            // geometry.
            const QRect g =
                resized(pressGeometry_, pressEdges_, me->globalPos() - pressGlobal_, window_->minimumSize());
            if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle);
            band_->setGeometry(g);
            band_->show();
            return true;
        }
        // With the left button held, as in a drag begun inside a child, the cursor is left as it
        // is.
        if (!(me->buttons() & Qt::LeftButton)) setCursorShape(edgesAt(pos, window_->size()));
        return false;
    }
    if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        const Qt::Edges e = edgesAt(pos, window_->size());
        // A press away from the edges goes on to the widget as usual.
        if (!e) return false;
        resizing_ = true;
        pressEdges_ = e;
        pressGlobal_ = me->globalPos();
        pressGeometry_ = window_->geometry();
        return true;
    }
    if (t == QEvent::MouseButtonRelease && resizing_ && me->button() == Qt::LeftButton) {
        resizing_ = false;
        const QRect g = resized(pressGeometry_, pressEdges_, me->globalPos() - pressGlobal_, window_->minimumSize());
        if (band_) band_->hide();
        // The window changes size only once, at the release.
        window_->setGeometry(g);
        // The pointer may no longer lie on an edge of the new size, so the cursor is worked out
        // again.
        setCursorShape(edgesAt(window_->mapFromGlobal(me->globalPos()), window_->size()));
        return true;
    }
    return false;
}
