#pragma once

#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QVector>

// The picture of one tile. It paints the image it is given as it is (the
// receive thread already converted it to this surface's size) and zooms
// digitally in steps of 1.4 around the pointer by growing and moving itself
// inside its parent, the tile's video area, which clips it. Only the part
// inside the parent is painted, so a zoomed surface costs no more to paint
// than an unzoomed one.
class VideoSurface : public QLabel {
    Q_OBJECT
public:
    static constexpr int kMaxZoomLevel = 5;
    static constexpr double kZoomStep = 1.4;
    static constexpr double kZoomShift = 0.4;

    explicit VideoSurface(QWidget* parent = nullptr);

    // Shared by every tile: the main window's zoom button turns it on.
    static bool zoomMode();
    static void setZoomMode(bool on);

    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }
    void clearFrame();

    int zoomLevel() const { return zoomLevel_; }
    // Back to level 0 filling the parent, for a new area size.
    void resetZoom(const QRect& area);

    void zoomIn(int px, int py);
    void zoomOut(int px, int py);

    // Ctrl held (the event's or the keyboard's state) or zoom mode on.
    static bool zoomKeysActive(Qt::KeyboardModifiers modifiers);

    // The part of the surface that its parent shows, in surface coordinates.
    QRect visibleRect() const;
    // The rectangle of the frame that the painter reads for that part.
    QRect sourceRectFor(const QRect& target) const;

signals:
    void zoomChanged(int level);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateCursor();

    QImage frame_;
    int zoomLevel_ = 0;
    QVector<QRect> savedGeometry_;
    QRect lastGeometry_;
    QCursor zoomInCursor_;
    QCursor zoomOutCursor_;
    bool altMode_ = false;  // Alt turns the pointer into the zoom-out cursor
    bool dragging_ = false;
    QPoint pressGlobal_;
    QPoint pressPos_;
};
