#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QString>

// Finding the program's widgets by their look in a screenshot, and telling
// whether a region of the screen changed. Colours are those of the
// program's style sheets; pictures are its own resource files.
namespace look {

// Colours of the shared dark look.
constexpr QRgb kAccent = 0xFF2F80ED;       // buttons: play, wake up, OK, sign-in, the chosen date
constexpr QRgb kAccentHover = 0xFF4C95F5;  // the same under the pointer
constexpr QRgb kGridFrame = 0xFF14171C;    // the frame around the tiles
constexpr QRgb kAuthError = 0xFFE5484D;    // "Pin Code incorrect!"

// Whether two colours are within tolerance in every channel.
bool near(QRgb a, QRgb b, int tolerance);

// The bounding box of the pixels of a colour inside area, or an empty
// rectangle when fewer than minPixels match.
QRect colourBox(const QImage& image, const QRect& area, QRgb colour, int tolerance = 6, int minPixels = 40);
int colourCount(const QImage& image, const QRect& area, QRgb colour, int tolerance = 6);

// The centre of the best match of a picture (its opaque pixels) inside
// area, or (-1, -1).
QPoint findPicture(const QImage& image, const QRect& area, const QImage& picture, int tolerance = 48);
// The program's resource picture resources/imgs/<name>.png of the source tree.
QImage resourcePicture(const QString& name);

// The share of pixels of the region that differ by more than a small
// amount between two screenshots (0 to 1).
double changed(const QImage& a, const QImage& b, const QRect& region);
// Mean difference between neighbouring pixels: high for a sharp picture
// with detail, lower for the same picture enlarged.
double detail(const QImage& image, const QRect& region);
// How much the picture in region of `after` is enlarged around centre
// compared with `before`: the scale (1 to 4) under which the enlarged
// `before` looks most like `after`, and how far off it still is (mean
// channel difference) next to how far off `before` itself is.
struct Enlargement {
    double scale = 1.0;
    double error = 0;           // at that scale
    double unchangedError = 0;  // at scale 1
};
Enlargement enlargement(const QImage& before, const QImage& after, const QRect& region, QPoint centre);

// Mean colour of a region.
QRgb meanColour(const QImage& image, const QRect& region);

// The tiles of the grid inside area: the rectangles that the frame colour
// (or the chosen tile's ring around them) does not cover, row by row.
QList<QRect> tiles(const QImage& image, const QRect& area);

}  // namespace look
