#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

// The camera page's geometry as plain arithmetic: the window's first size,
// the pages of a grid and the tiles' rectangles. No widget is involved, so
// that every rule is tested on numbers.
namespace GridGeometry {

inline constexpr int kTitleBarHeight = 48;
// The line under the title bar.
inline constexpr int kTitleLineHeight = 1;
inline constexpr int kLeftBarWidth = 120;
inline constexpr int kBottomBarHeight = 30;
// Height of a tile's bar above its video, and the gap between tiles.
inline constexpr int kTileTopBarHeight = 30;
inline constexpr int kTileGap = 6;

// The window's size at start on a screen of the given available size: on a
// wide screen three quarters of its height with a 16:9 picture area, at
// least 1100 by 700; on a tall screen its width and the height a 16:9
// picture needs.
QSize firstWindowSize(const QSize& screen);

// Tiles on a page of a grid of dim by dim tiles (dim 0 or less: one).
int tilesPerPage(int dim);
// Pages for count tiles; none for no tile.
int pageCount(int count, int dim);
// The page (from 0) that shows the tile at index; 0 for no index (-1).
int pageOf(int index, int dim);

// The rectangles of the dim by dim tiles in an area, row by row: each a 16:9
// video with the tile's bar above it, the grid centred in the area with at
// least half a gap (kTileGap / 2) around it.
QVector<QRect> tileRects(const QSize& area, int dim);

}  // namespace GridGeometry
