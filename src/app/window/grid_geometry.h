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

// The shapes of the camera page's grid. The value is the one stored: the
// square grids keep the tiles per side they had (so an older stored value
// reads as before); 1+5 and 1+7 have one large cell spanning 2x2 of a 3x3
// grid and 3x3 of a 4x4 grid, in the top left, and the small cells around it.
enum class GridShape : int {
    One = 1,
    Four = 2,
    Nine = 3,
    Sixteen = 4,
    TwoByThree = 23,
    OnePlusFive = 105,
    OnePlusSeven = 107,
};

// Every shape, in the order a key steps through them.
const QVector<GridShape>& allShapes();
// The shape of a stored or given value; anything unknown (0 or less among
// them) reads as One.
GridShape shapeOf(int value);
// The shape after this one in allShapes(), the first after the last.
GridShape nextShape(GridShape shape);
// The shape's unit grid: columns, rows, and the cells the large cell spans
// per side (1 when there is none).
int columnsOf(GridShape shape);
int rowsOf(GridShape shape);
int largeSpanOf(GridShape shape);
// The cells of a shape: one per camera on a page.
int cellCount(GridShape shape);
// The rectangles of the shape's cells in an area, the large cell first, the
// others row by row: each a 16:9 video with the tile's bar above it, the
// unit grid centred in the area with at least half a gap (kTileGap / 2)
// around it; the large cell keeps 16:9 inside the cells it spans, as wide
// as they are and level with the first row.
QVector<QRect> cellRects(const QSize& area, GridShape shape);

// The functions below take a shape's value (see shapeOf): the square grids'
// tiles per side as before, 0 or less reads as one tile.

// Tiles on a page of a grid.
int tilesPerPage(int dim);
// Pages for count tiles; none for no tile.
int pageCount(int count, int dim);
// The page (from 0) that shows the tile at index; 0 for no index (-1).
int pageOf(int index, int dim);

// The rectangles of the grid's tiles in an area (see cellRects).
QVector<QRect> tileRects(const QSize& area, int dim);

}  // namespace GridGeometry
