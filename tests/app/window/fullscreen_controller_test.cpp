#include "app/window/fullscreen_controller.h"

#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Entering hides the chrome and takes the screen; leaving gives the window
// its place, its chrome and the grid it had back, even when a piece of
// chrome or the tile went meanwhile.
TEST(FullscreenControllerTest, LeavingGivesBackWhatEnteringTook) {
    QWidget window;
    auto* title = new QWidget(&window);
    auto* side = new QWidget(&window);
    auto* tile = new QWidget(&window);
    window.setGeometry(100, 80, 900, 600);
    window.show();
    const QRect normal = window.geometry();

    FullscreenController fs;
    fs.setWindow(&window, {title, side, nullptr});
    EXPECT_FALSE(fs.isActive());
    fs.enter(tile, 3);
    EXPECT_TRUE(fs.isActive());
    EXPECT_EQ(fs.tile(), tile);
    EXPECT_EQ(fs.savedGridDim(), 3);
    EXPECT_TRUE(title->isHidden());
    EXPECT_TRUE(side->isHidden());
    EXPECT_EQ(window.geometry(), window.screen()->geometry());

    delete side;
    EXPECT_EQ(fs.leave(), tile);
    EXPECT_FALSE(fs.isActive());
    EXPECT_EQ(window.geometry(), normal);
    EXPECT_FALSE(title->isHidden());

    fs.enter(tile, 2);
    delete tile;
    EXPECT_FALSE(fs.isActive());  // a tile that goes leaves nothing in full screen
    EXPECT_EQ(fs.leave(), nullptr);
    EXPECT_EQ(window.geometry(), normal);
}
