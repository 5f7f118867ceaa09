/*
 * Hides the chrome and shows the window full screen for one tile, keeping the window's geometry,
 * the tile and the grid dimension. leave() restores normal display, the geometry and the chrome.
 * QPointer members let these widgets be destroyed meanwhile.
 */
#include "app/window/fullscreen_controller.h"

#include <QScreen>

void FullscreenController::setWindow(QWidget* window, const QList<QWidget*>& chrome) {
    window_ = window;
    chrome_.clear();
    for (QWidget* w : chrome) chrome_ << w;
}

void FullscreenController::enter(QWidget* tile, int gridDim) {
    if (!window_) return;
    // Saved before showFullScreen changes it.
    savedGeometry_ = window_->geometry();
    for (const QPointer<QWidget>& w : qAsConst(chrome_))
        if (w) w->hide();
    tile_ = tile;
    savedGridDim_ = gridDim;
    window_->showFullScreen();
    // Without a window manager nothing resizes a full-screen window; the
    // screen's geometry is what full screen means anyway.
    if (QScreen* screen = window_->screen()) window_->setGeometry(screen->geometry());
}

QWidget* FullscreenController::leave() {
    QWidget* tile = tile_.data();
    tile_ = nullptr;
    if (!window_) return tile;
    window_->showNormal();
    // An invalid rectangle, as when enter never ran, leaves the geometry alone.
    if (savedGeometry_.isValid()) window_->setGeometry(savedGeometry_);
    for (const QPointer<QWidget>& w : qAsConst(chrome_))
        if (w) w->show();
    return tile;
}
