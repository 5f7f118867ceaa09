#pragma once

#include <QIcon>

// The line icons of the timeline and motor panels, drawn as vectors at the
// size and pixel ratio they are shown at (1.5 px strokes on a 24 px grid).
class TimelineIcon {
public:
    enum Shape { ChevronLeft, ChevronRight, ChevronUp, ChevronDown, StepBack, StepForward, Plus, Minus, Range };

    static QIcon icon(Shape shape);
    // Paints the shape into `rect` in the given colour.
    static void paint(class QPainter* painter, const QRectF& rect, Shape shape, const QColor& color);
};
