/*
 * Builds QIcons that paint their pixmaps from vector paths when asked, so each icon is drawn at
 * the size requested rather than scaled from a bitmap. icon() wraps a LineIconEngine, whose only
 * state is the shape. The engine's pixmap() paints into a transparent pixmap through its paint(),
 * which picks a colour by mode and hands the shape to TimelineIcon::paint. That function builds
 * the path on a 24 x 24 grid and strokes it.
 */
#include "app/timeline/timeline_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {

// Stroke colour for every mode but Disabled, which takes kIconDisabledColor; active and selected
// modes draw the same as normal.
const QColor kIconColor(0xE6, 0xE9, 0xEF);
const QColor kIconDisabledColor(0x5C, 0x63, 0x70);

class LineIconEngine : public QIconEngine {
public:
    explicit LineIconEngine(TimelineIcon::Shape shape) : shape_(shape) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        TimelineIcon::paint(painter, rect, shape_, mode == QIcon::Disabled ? kIconDisabledColor : kIconColor);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // Cleared first because the path is only stroked and never filled, so everything off the
        // lines stays transparent.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // A copy needs nothing but the shape, the engine's one field, to draw the same icon.
    QIconEngine* clone() const override { return new LineIconEngine(shape_); }

private:
    TimelineIcon::Shape shape_;
};

}  // namespace

QIcon TimelineIcon::icon(Shape shape) {
    return QIcon(new LineIconEngine(shape));
}

void TimelineIcon::paint(QPainter* painter, const QRectF& rect, Shape shape, const QColor& color) {
    // Drawn on a 24 x 24 grid and scaled to the rectangle.
    const qreal side = qMin(rect.width(), rect.height());
    // save() and restore() leave the caller's transform, pen, brush and hints as they were after
    // the call.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Centres a square of the shorter side in the rectangle. For example, a 48 x 32 rect at the
    // origin gives side 32, an origin moved to (8, 0) and a scale of 32/24, so the 1.5 pen is
    // stroked about 2 px wide.
    painter->translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter->scale(side / 24.0, side / 24.0);
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    QPainterPath path;
    // Every case is made of open polylines or an ellipse; the commas only chain the path calls
    // within a case.
    switch (shape) {
        case ChevronLeft: path.moveTo(15, 6), path.lineTo(9, 12), path.lineTo(15, 18); break;
        case ChevronRight: path.moveTo(9, 6), path.lineTo(15, 12), path.lineTo(9, 18); break;
        case ChevronUp: path.moveTo(6, 15), path.lineTo(12, 9), path.lineTo(18, 15); break;
        case ChevronDown: path.moveTo(6, 9), path.lineTo(12, 15), path.lineTo(18, 9); break;
        case StepBack:
            path.moveTo(12, 6), path.lineTo(6, 12), path.lineTo(12, 18);
            path.moveTo(18, 6), path.lineTo(12, 12), path.lineTo(18, 18);
            break;
        case StepForward:
            path.moveTo(6, 6), path.lineTo(12, 12), path.lineTo(6, 18);
            path.moveTo(12, 6), path.lineTo(18, 12), path.lineTo(12, 18);
            break;
        case Plus:
            // Plus and Minus share a circle centred at (11, 11) with a short diagonal stroke off
            // its lower right; Plus adds the vertical bar that Minus lacks.
            path.addEllipse(QPointF(11, 11), 6.5, 6.5);
            path.moveTo(8, 11), path.lineTo(14, 11);
            path.moveTo(11, 8), path.lineTo(11, 14);
            path.moveTo(16, 16), path.lineTo(20, 20);
            break;
        case Minus:
            path.addEllipse(QPointF(11, 11), 6.5, 6.5);
            path.moveTo(8, 11), path.lineTo(14, 11);
            path.moveTo(16, 16), path.lineTo(20, 20);
            break;
        case Range:
            // Two brackets around a stretch of the scale, with a line through.
            path.moveTo(8, 5), path.lineTo(5, 5), path.lineTo(5, 19), path.lineTo(8, 19);
            path.moveTo(16, 5), path.lineTo(19, 5), path.lineTo(19, 19), path.lineTo(16, 19);
            path.moveTo(9, 12), path.lineTo(15, 12);
            break;
    }
    painter->drawPath(path);
    painter->restore();
}
