#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

// The full screen of one tile: the window takes the whole screen and hides
// its chrome (title bar, side and bottom bars); leaving gives the window its
// geometry and chrome back and tells which grid to return to. The grid and
// the paging stay the window's.
class FullscreenController {
public:
    // The window and the pieces of chrome hidden in full screen (not owned).
    void setWindow(QWidget* window, const QList<QWidget*>& chrome);

    bool isActive() const { return !tile_.isNull(); }
    QWidget* tile() const { return tile_.data(); }
    // The grid dimension the window had before, for leave() to restore.
    int savedGridDim() const { return savedGridDim_; }

    void enter(QWidget* tile, int gridDim);
    // Back to the window as it was; the tile that was in full screen (null
    // when it has gone meanwhile).
    QWidget* leave();
    // The tiles went: nothing is in full screen, nothing to give back.
    void forget() { tile_ = nullptr; }

private:
    QPointer<QWidget> window_;
    QList<QPointer<QWidget>> chrome_;
    QPointer<QWidget> tile_;
    int savedGridDim_ = 0;
    QRect savedGeometry_;
};
