#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QRubberBand;
class QWidget;

// Resizing for a window without a system frame: a 5-pixel zone along each
// edge shows the matching resize cursor, a drag there shows the new geometry
// as a rubber band, and the release applies it. Nothing happens while the
// window is maximised or full screen.
class FramelessHelper : public QObject {
    Q_OBJECT
public:
    static constexpr int kBorder = 5;

    explicit FramelessHelper(QWidget* window);
    ~FramelessHelper() override;

    // The edges under a point in window coordinates (empty in the middle).
    static Qt::Edges edgesAt(const QPoint& pos, const QSize& size, int border = kBorder);
    static Qt::CursorShape cursorFor(Qt::Edges edges);
    // The geometry after dragging the given edges by delta, kept at least
    // minimum in size with the opposite edges fixed.
    static QRect resized(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum);

    bool isResizing() const { return resizing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool active() const;
    void setCursorShape(Qt::Edges edges);

    QWidget* window_ = nullptr;
    QRubberBand* band_ = nullptr;
    Qt::Edges pressEdges_;
    Qt::Edges hoverEdges_;
    QPoint pressGlobal_;
    QRect pressGeometry_;
    bool resizing_ = false;
    bool cursorOverridden_ = false;
};
