#pragma once

#include <QPointer>
#include <QWidget>

// The frame around the chosen tile of the grid: a ring in the accent colour
// laid in the gap around the tile, so that it never covers the video and
// costs nothing when the tile repaints. It is a sibling of the tiles, does
// not take the mouse and is sized in device-independent pixels, so that it
// stays as thick on a HiDPI screen.
class TileFocusFrame : public QWidget {
    Q_OBJECT
public:
    // Thickness of the ring; the grid leaves twice as much between tiles.
    static constexpr int kWidth = 3;

    explicit TileFocusFrame(QWidget* parent = nullptr);

    // Frames the tile (placed and shown around it; the grid shows the tile
    // right after placing it), or hides for null. The frame moves to the
    // tile's parent.
    void follow(QWidget* tile);
    QWidget* tile() const { return tile_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> tile_;
};
