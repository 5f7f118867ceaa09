/*
 * Checks that the loader picks an @2x file when the screen density is above 1, with pixel ratio 2,
 * so the logical size stays the same. A picture without such a sibling is returned as it is, and a
 * missing path gives a null pixmap.
 */
#include "controls/picture_loader.h"

#include <gtest/gtest.h>

TEST(PictureLoaderTest, TakesTheDensePictureOnDenseScreensAndKeepsTheSize) {
    const struct {
        const char* path;
        qreal dpr;
        QSize pixels;
        qreal ratio;
    } cases[] = {
        {":/res/imgs/tavio_gray.png", 1.0, {96, 96}, 1.0},    {":/res/imgs/tavio_gray.png", 2.0, {192, 192}, 2.0},
        {":/res/imgs/tavio_gray.png", 1.25, {192, 192}, 2.0},  // scaled down is sharper than scaled up
        {":/res/icons/ReVovova.ico", 2.0, {16, 16}, 1.0},      // no @2x file: the picture as it is
        {":/res/imgs/no_such_picture.png", 2.0, {0, 0}, 1.0},
    };
    for (const auto& c : cases) {
        const QPixmap pm = PictureLoader::load(QString::fromLatin1(c.path), c.dpr);
        EXPECT_EQ(pm.size(), c.pixels) << c.path << " at " << c.dpr;
        // A null pixmap has no meaningful ratio, so only the size (0x0) is checked for the missing
        // file.
        if (!pm.isNull()) {
            EXPECT_EQ(pm.devicePixelRatio(), c.ratio) << c.path << " at " << c.dpr;
        }
    }
}
