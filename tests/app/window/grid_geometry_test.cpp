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
