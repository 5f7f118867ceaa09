#pragma once

#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// Loads a picture of the resources at the screen's pixel density. QPixmap's
// own constructor always reads the 1x file; this takes the "@2x" sibling on
// screens denser than 1 and marks the pixmap with its ratio, so it keeps its
// size on the screen and stays sharp.
class PictureLoader {
public:
    // At the application's device pixel ratio.
    static QPixmap load(const QString& path);
    static QPixmap load(const QString& path, qreal device_pixel_ratio);
    // A centred label showing the picture, or nothing while it is missing.
    static QLabel* label(const QString& path, QWidget* parent = nullptr);
};
