/*
 * Draws a rounded ring in kFrameColour around the tile that follow() was last given, as a sibling
 * laid over the gap around that tile. Each follow() call reparents and places the widget and masks
 * away its inside, and paintEvent strokes the ring within that mask.
 */
#include "app/window/tile_focus_frame.h"

#include <QPainter>
#include <QRegion>

namespace {

// The accent of the program's palette.
const QColor kFrameColour(0x2F, 0x80, 0xED);

}  // namespace

TileFocusFrame::TileFocusFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tile_focus_frame_"));
    // Clicks pass through to whatever lies under the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Stays hidden until follow() is given a tile.
    hide();
}

void TileFocusFrame::follow(QWidget* tile) {
    tile_ = tile;
    if (!tile || !tile->parentWidget()) {
        hide();
        return;
    }
    if (parentWidget() != tile->parentWidget()) setParent(tile->parentWidget());
    // Grows the tile's rectangle by kWidth on every side, in the parent's coordinates. A tile at
    // (10,10) sized 200×100 gives (7,7) sized 206×106.
    const QRect outer = tile->geometry().adjusted(-kWidth, -kWidth, kWidth, kWidth);
    setGeometry(outer);
    // Only the ring is the frame's: inside it the tile paints and is seen.
    const QRect all(QPoint(0, 0), outer.size());
    setMask(QRegion(all).subtracted(QRegion(all.adjusted(kWidth, kWidth, -kWidth, -kWidth))));
    show();
    // raise() puts the ring above the tiles, so a neighbour cannot cover it.
    raise();
    update();
}

void TileFocusFrame::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(kFrameColour, kWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal half = kWidth / 2.0;
    // Inset by half the pen, so the whole stroke lies inside the widget. With kWidth 3, the
    // stroke's centre line runs 1.5 pixels in from the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kWidth, kWidth);
}
