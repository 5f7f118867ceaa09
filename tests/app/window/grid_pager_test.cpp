#include "app/window/grid_pager.h"

#include <gtest/gtest.h>

namespace {

// Tiles are numbered from 1 (0 is no tile).
QList<int> tiles(int n) {
    QList<int> list;
    for (int i = 1; i <= n; ++i) list << i;
    return list;
}

}  // namespace

TEST(GridPagerTest, ThePageShownIsTheCurrentTiles) {
    GridPager<int> pager;
    pager.setDim(2);
    pager.setTiles(tiles(9));
    EXPECT_EQ(pager.pageCount(), 3);
    EXPECT_EQ(pager.currentPage(), 0);  // no current tile: the first page
    EXPECT_EQ(pager.pageTiles(), (QList<int>{1, 2, 3, 4}));

    ASSERT_TRUE(pager.showPage(2));
    EXPECT_EQ(pager.current(), 9);
    EXPECT_EQ(pager.pageTiles(), QList<int>{9});
    EXPECT_FALSE(pager.showPage(3));
    EXPECT_FALSE(pager.showPage(-1));
    EXPECT_EQ(pager.currentPage(), 2);

    // A finer grid keeps the current tile in view.
    pager.setCurrent(6);
    pager.setDim(3);
    EXPECT_EQ(pager.currentPage(), 0);
    pager.setDim(1);
    EXPECT_EQ(pager.currentPage(), 5);
    EXPECT_EQ(pager.pageTiles(), QList<int>{6});
}

TEST(GridPagerTest, WheelStepsStopAtTheEnds) {
    GridPager<int> pager;
    pager.setDim(2);
    pager.setTiles(tiles(9));
    const struct {
        int current;
        bool down;
        int target;
    } cases[] = {{1, true, 1}, {1, false, -1}, {5, true, 2}, {5, false, 0}, {9, true, -1}, {9, false, 1}};
    for (const auto& c : cases) {
        pager.setCurrent(c.current);
        EXPECT_EQ(pager.wheelTarget(c.down), c.target) << c.current << c.down;
    }
    pager.setTiles(tiles(3));
    pager.setCurrent(2);
    EXPECT_EQ(pager.wheelTarget(true), -1);
    EXPECT_EQ(pager.wheelTarget(false), -1);
}

// A tile that goes, or leaves the room's choice, takes the current place
// with it: the next tile (the one before at the end) becomes current.
TEST(GridPagerTest, ACurrentTileThatGoesHandsOver) {
    GridPager<int> pager;
    pager.setDim(1);
    pager.setTiles(tiles(3));
    pager.setCurrent(2);
    pager.remove(2);
    EXPECT_EQ(pager.current(), 3);
    pager.remove(3);
    EXPECT_EQ(pager.current(), 1);
    pager.remove(1);
    EXPECT_EQ(pager.current(), 0);
    EXPECT_EQ(pager.pageCount(), 0);

    pager.setTiles(tiles(4));
    pager.setCurrent(4);
    pager.remove(1);  // not the current one
    EXPECT_EQ(pager.current(), 4);
    pager.setTiles(QList<int>{1, 2});
    EXPECT_EQ(pager.current(), 0);
    pager.setCurrent(2);
    pager.setTiles(QList<int>{2, 3});
    EXPECT_EQ(pager.current(), 2);
}
