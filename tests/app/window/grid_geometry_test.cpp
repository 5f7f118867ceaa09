#include "app/window/grid_geometry.h"

#include <gtest/gtest.h>

using namespace GridGeometry;

TEST(GridGeometryTest, PagesOfAGrid) {
    const struct {
        int count, dim, pages;
    } cases[] = {
        {0, 2, 0}, {1, 2, 1}, {4, 2, 1}, {5, 2, 2}, {9, 3, 1}, {10, 3, 2}, {3, 1, 3}, {3, 0, 3}, {3, -1, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(pageCount(c.count, c.dim), c.pages) << c.count << " in " << c.dim;

    const struct {
        int index, dim, page;
    } pages[] = {{-1, 2, 0}, {0, 2, 0}, {3, 2, 0}, {4, 2, 1}, {8, 3, 0}, {9, 3, 1}, {2, 1, 2}, {2, 0, 2}};
    for (const auto& c : pages) EXPECT_EQ(pageOf(c.index, c.dim), c.page) << c.index << " in " << c.dim;
}

// Every tile a 16:9 video under its bar, the grid inside the area, centred,
// without overlaps and with the gap between neighbours; half a gap around
// each tile stays inside the area, where the chosen tile's frame goes. The
// areas where the width limits the picture (the grid of a 1200x800 window
// among them) leave the least room at the sides.
TEST(GridGeometryTest, TileRectanglesFillTheAreaCentred) {
    const QSize areas[] = {{1280, 640}, {1920, 1050}, {800, 1200},  {500, 300},
                           {1080, 721}, {1080, 1200}, {1086, 1200}, {1101, 690}};
    for (const QSize& area : areas)
        for (int dim = 1; dim <= 3; ++dim) {
            const QVector<QRect> rects = tileRects(area, dim);
            ASSERT_EQ(rects.size(), dim * dim);
            const QSize tile = rects.first().size();
            const int videoHeight = tile.height() - kTileTopBarHeight;
            EXPECT_LE(qAbs(tile.width() * 9 - videoHeight * 16), 16 * 9) << area.width() << "x" << dim;
            QRect all;
            for (int k = 0; k < rects.size(); ++k) {
                EXPECT_EQ(rects[k].size(), tile);
                all |= rects[k];
                if (k % dim) {
                    EXPECT_EQ(rects[k].left() - rects[k - 1].right() - 1, kTileGap);
                }
                if (k >= dim) {
                    EXPECT_EQ(rects[k].top() - rects[k - dim].bottom() - 1, kTileGap);
                }
            }
            EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(all)) << area.width() << "x" << dim;
            const int half = kTileGap / 2;
            EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(all.adjusted(-half, -half, half, half)))
                << area.width() << "x" << area.height() << " in " << dim << ": " << all.left() << "," << all.top()
                << " " << all.width() << "x" << all.height();
            // Centred: the margins left and right (and above and below) differ
            // by the odd pixel at most.
            const int left = all.left(), right = area.width() - 1 - all.right();
            const int top = all.top(), bottom = area.height() - 1 - all.bottom();
            EXPECT_LE(qAbs(left - right), 1) << area.width() << "x" << dim;
            EXPECT_LE(qAbs(top - bottom), 1) << area.width() << "x" << dim;
        }
    EXPECT_EQ(tileRects(QSize(1280, 640), 0), tileRects(QSize(1280, 640), 1));
}

TEST(GridGeometryTest, ShapesTheirCellsAndPages) {
    const struct {
        GridShape shape;
        int cells, pagesFor17, pageOf8;
    } cases[] = {
        {GridShape::One, 1, 17, 8},         {GridShape::Four, 4, 5, 2},     {GridShape::Nine, 9, 2, 0},
        {GridShape::TwoByThree, 6, 3, 1},   {GridShape::Sixteen, 16, 2, 0}, {GridShape::OnePlusFive, 6, 3, 1},
        {GridShape::OnePlusSeven, 8, 3, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellCount(c.shape), c.cells) << int(c.shape);
        EXPECT_EQ(tilesPerPage(int(c.shape)), c.cells) << int(c.shape);
        EXPECT_EQ(pageCount(17, int(c.shape)), c.pagesFor17) << int(c.shape);
        EXPECT_EQ(pageOf(8, int(c.shape)), c.pageOf8) << int(c.shape);
        EXPECT_EQ(shapeOf(int(c.shape)), c.shape);
    }
    // Older stored grids read as before; anything unknown as one tile.
    EXPECT_EQ(shapeOf(0), GridShape::One);
    EXPECT_EQ(shapeOf(2), GridShape::Four);
    EXPECT_EQ(shapeOf(3), GridShape::Nine);
    EXPECT_EQ(shapeOf(5), GridShape::One);
    EXPECT_EQ(shapeOf(-7), GridShape::One);
    // The key steps through every shape and comes back.
    GridShape s = GridShape::One;
    QVector<GridShape> seen;
    for (int i = 0; i < allShapes().size(); ++i) {
        seen << s;
        s = nextShape(s);
    }
    EXPECT_EQ(seen, allShapes());
    EXPECT_EQ(s, GridShape::One);
}

// Every shape in areas wide, tall and small: the cells inside the area with
// half a gap to spare, none overlapping another, the small ones alike and
// 16:9 under their bar, the large one 16:9 too, as wide as the cells it
// spans, no higher, its picture at least span times a small one's.
TEST(GridGeometryTest, CellRectanglesOfEveryShape) {
    const QSize areas[] = {{1280, 640}, {1920, 1050}, {800, 1200}, {500, 300}, {1101, 690}, {3840, 2100}};
    const auto aspectKept = [](const QRect& r) {
        return qAbs(r.width() * 9 - (r.height() - kTileTopBarHeight) * 16) <= 16 * 9;
    };
    for (const QSize& area : areas)
        for (GridShape shape : allShapes()) {
            const QString what = QStringLiteral("%1x%2 in %3").arg(area.width()).arg(area.height()).arg(int(shape));
            const QVector<QRect> rects = cellRects(area, shape);
            ASSERT_EQ(rects.size(), cellCount(shape)) << qPrintable(what);
            const int half = kTileGap / 2;
            for (int i = 0; i < rects.size(); ++i) {
                EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(rects[i].adjusted(-half, -half, half, half)))
                    << qPrintable(what) << " cell " << i;
                EXPECT_TRUE(aspectKept(rects[i])) << qPrintable(what) << " cell " << i;
                for (int j = 0; j < i; ++j)
                    EXPECT_FALSE(rects[i].adjusted(-half, -half, half, half).intersects(rects[j]))
                        << qPrintable(what) << " cells " << j << " and " << i;
            }
            const int span = largeSpanOf(shape);
            const QSize small = rects.last().size();
            for (int i = span > 1 ? 1 : 0; i < rects.size(); ++i)
                EXPECT_EQ(rects[i].size(), small) << qPrintable(what) << " cell " << i;
            if (span > 1) {
                const QRect large = rects.first();
                const int spannedHeight = span * small.height() + (span - 1) * kTileGap;
                const int spannedWidth = span * small.width() + (span - 1) * kTileGap;
                EXPECT_LE(large.width(), spannedWidth) << qPrintable(what);
                EXPECT_GT(large.width(), spannedWidth - 16) << qPrintable(what);
                EXPECT_LE(large.height(), spannedHeight) << qPrintable(what);
                const int smallVideo = small.height() - kTileTopBarHeight;
                EXPECT_GE(large.height(), span * smallVideo + kTileTopBarHeight) << qPrintable(what);
                EXPECT_EQ(large.top(), rects[1].top()) << qPrintable(what);
            }
        }
    // The square shapes are the grids of tiles per side they always were.
    EXPECT_EQ(cellRects(QSize(1280, 640), GridShape::Nine), tileRects(QSize(1280, 640), 3));
}
