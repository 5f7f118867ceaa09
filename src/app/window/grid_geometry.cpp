/*
 * Computes the camera page's layout as plain numbers. shapeOf maps stored values to shapes, with
 * unknown ones read as One. columnsOf, rowsOf and largeSpanOf describe a unit grid, from which
 * cellCount and cellRects are derived. The paging functions use cellCount as the page size.
 */
#include "app/window/grid_geometry.h"

#include "utils/client_utility.h"

#include <QtGlobal>

namespace GridGeometry {

QSize firstWindowSize(const QSize& screen) {
    const int W = screen.width();
    const int H = screen.height();
    // 48 + 5 + 30 = 83 pixels of bars above and below the picture area.
    const int chrome = kTitleBarHeight + 5 + kBottomBarHeight;
    int w = 0;
    int h = 0;
    if (W > H) {
        // On 1920x1080: h = 810 and w = (727 × 1920) / 1080 + 5 = 1292 + 5 = 1297.
        h = (3 * H) / 4;
        w = ((h - chrome) * 1920) / 1080 + 5;
        if (w <= 0) {
            w = W;
            h = H;
        }
        // This floor can exceed a small screen.
        if (h < 700 || w < 1100) {
            w = 1100;
            h = 700;
        }
    } else {
        // On 1080x1920: h = min(1075 × 1080 / 1920 + 83, 1920) = 604 + 83 = 687.
        w = W;
        h = qMin(((w - 5) * 1080) / 1920 + chrome, H);
    }
    return {w, h};
}

const QVector<GridShape>& allShapes() {
    static const QVector<GridShape> shapes = {GridShape::One,         GridShape::Four,    GridShape::Nine,
                                              GridShape::TwoByThree,  GridShape::Sixteen, GridShape::OnePlusFive,
                                              GridShape::OnePlusSeven};
    return shapes;
}

GridShape shapeOf(int value) {
    for (GridShape s : allShapes())
        if (int(s) == value) return s;
    return GridShape::One;
}

GridShape nextShape(GridShape shape) {
    const QVector<GridShape>& shapes = allShapes();
    // A shape missing from the list gives -1 and so wraps to the first, One.
    const int i = int(shapes.indexOf(shape));
    return shapes.at((i + 1) % shapes.size());
}

int columnsOf(GridShape shape) {
    switch (shape) {
        case GridShape::One: return 1;
        case GridShape::Four: return 2;
        case GridShape::Nine: return 3;
        case GridShape::Sixteen: return 4;
        case GridShape::TwoByThree: return 3;
        case GridShape::OnePlusFive: return 3;
        case GridShape::OnePlusSeven: return 4;
    }
    // Reached only for a value outside the enumerators.
    return 1;
}

int rowsOf(GridShape shape) {
    // Only TwoByThree is not square: 3 columns by 2 rows.
    return shape == GridShape::TwoByThree ? 2 : columnsOf(shape);
}

int largeSpanOf(GridShape shape) {
    switch (shape) {
        case GridShape::OnePlusFive: return 2;
        case GridShape::OnePlusSeven: return 3;
        default: return 1;
    }
}

int cellCount(GridShape shape) {
    const int span = largeSpanOf(shape);
    // The large cell replaces span² unit cells: 1+5 gives 9 - 4 + 1 = 6, and 1+7 gives 16 - 9 + 1
    // = 8.
    return columnsOf(shape) * rowsOf(shape) - span * span + 1;
}

QVector<QRect> cellRects(const QSize& area, GridShape shape) {
    const int cols = columnsOf(shape);
    const int rows = rowsOf(shape);
    const int span = largeSpanOf(shape);
    const int W = area.width();
    const int H = area.height();
    const int e = kTileTopBarHeight;
    // Each unit cell gets an equal share of the area less one gap and, in height, the bar; fitSize
    // shapes that to 16:9, and the bar is added back.
    const QSize video = ClientUtility::fitSize(QSize(W / cols - kTileGap, H / rows - e - kTileGap), 16, 9);
    const QSize tile(video.width(), video.height() + e);
    // The unit cells and the gaps between them, centred: at least half a gap
    // stays free on every side, room for the chosen tile's frame.
    const int x0 = (W - tile.width() * cols - kTileGap * (cols - 1)) / 2;
    const int y0 = (H - tile.height() * rows - kTileGap * (rows - 1)) / 2;
    const auto unit = [&](int r, int c) {
        return QRect(QPoint(x0 + (tile.width() + kTileGap) * c, y0 + (tile.height() + kTileGap) * r), tile);
    };
    QVector<QRect> rects;
    rects.reserve(cellCount(shape));
    if (span > 1) {
        // The cells it spans hold a 16:9 video under one bar, as wide as
        // they are and a little lower (the one bar and no gaps leave more
        // height than the picture needs), level with the first row.
        const QRect spanned = unit(0, 0) | unit(span - 1, span - 1);
        const QSize big = ClientUtility::fitSize(QSize(spanned.width(), spanned.height() - e), 16, 9);
        const QSize large(big.width(), big.height() + e);
        rects << QRect(QPoint(spanned.left() + (spanned.width() - large.width()) / 2, spanned.top()), large);
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (span <= 1 || r >= span || c >= span) rects << unit(r, c);
    return rects;
}

int tilesPerPage(int dim) {
    return cellCount(shapeOf(dim));
}

int pageCount(int count, int dim) {
    const int p = tilesPerPage(dim);
    // Rounds up: 10 tiles at 9 per page give (9 + 9) / 9 = 2 pages, and 0 tiles give 0.
    return (count - 1 + p) / p;
}

int pageOf(int index, int dim) {
    // Whole pages before the index: index 20 with 9 per page is on page 2.
    return index < 0 ? 0 : index / tilesPerPage(dim);
}

QVector<QRect> tileRects(const QSize& area, int dim) {
    return cellRects(area, shapeOf(dim));
}

}  // namespace GridGeometry
