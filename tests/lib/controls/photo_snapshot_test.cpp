/*
 * Tests for the snapshot popup. Its thumbnail size follows the picture's shape within a 240x180
 * panel. It sits kMargin inside the bottom-right corner of a source widget, or of the window
 * without one, and follows the source when it moves. It deletes itself after its display time
 * unless the pointer rests on it, and a click closes it. Long text wraps, and the open-folder
 * button appears only once a file path is set.
 */
#include "controls/photo_snapshot.h"

#include <gtest/gtest.h>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/wait_for.h"

namespace {

// A solid pixmap; only its size matters to the popup.
QPixmap picture(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::darkCyan);
    return pm;
}

// A window with a tile at (100, 60) of 640x360, as the grid would place it.
struct Window {
    QWidget window;
    QWidget* tile;
    Window() {
        window.resize(1200, 800);
        tile = new QWidget(&window);
        tile->setGeometry(100, 60, 640, 360);
        window.show();
    }
};

}  // namespace

// The width is 240 unless the height would pass 180. For example, 1080x1920 gives height 180 and
// width 1080*180/1920 = 101.25, cut to 101. A 0x0 picture gets 240x135.
TEST(PhotoSnapshotTest, ThumbnailKeepsThePicturesShape) {
    const struct {
        QSize picture;
        QSize thumb;
    } cases[] = {
        {{1920, 1080}, {240, 135}},                              // wide frames fill the width
        {{640, 480}, {240, 180}},   {{1080, 1920}, {101, 180}},  // a tall picture is bounded by the height
        {{100, 50}, {240, 120}},                                 // small pictures grow to the panel
        {{0, 0}, {240, 135}},
    };
    for (const auto& c : cases) EXPECT_EQ(PhotoSnapshot::thumbnailSize(c.picture), c.thumb) << c.picture.width();
}

TEST(PhotoSnapshotTest, StandsInTheSourcesCornerAndMovesWithIt) {
    Window w;
    QPointer<PhotoSnapshot> pop =
        new PhotoSnapshot(picture(1920, 1080), QStringLiteral("Saved to /tmp/x.png"), w.tile, &w.window);
    pop->show();
    const QRect g = pop->geometry();
    EXPECT_EQ(pop->parentWidget(), &w.window);
    // QRect::right() is left + width - 1, hence the +1. The popup's right edge must sit kMargin
    // inside the tile's right edge at 100 + 640 = 740.
    EXPECT_EQ(g.right() + 1, 100 + 640 - PhotoSnapshot::kMargin);
    EXPECT_EQ(g.bottom() + 1, 60 + 360 - PhotoSnapshot::kMargin);

    // Only the tile's geometry changes; the popup must follow it without being shown again.
    w.tile->setGeometry(0, 0, 1200, 800);  // the tile went full screen
    EXPECT_EQ(pop->geometry().bottomRight(),
              QPoint(1200 - PhotoSnapshot::kMargin - 1, 800 - PhotoSnapshot::kMargin - 1));

    // A source too small for the panel keeps the panel inside the window.
    w.tile->setGeometry(5, 5, 50, 50);
    // With a 50x50 tile at (5, 5), the corner position would put the panel past the window's
    // top-left, so the panel is held at (0, 0).
    EXPECT_EQ(pop->geometry().topLeft(), QPoint(0, 0));
    delete pop;
}

TEST(PhotoSnapshotTest, WithoutASourceUsesTheWindowsCorner) {
    Window w;
    auto* pop = new PhotoSnapshot(picture(640, 360), QStringLiteral("Saved"), nullptr, &w.window);
    pop->show();
    EXPECT_EQ(pop->geometry().bottomRight(),
              QPoint(1200 - PhotoSnapshot::kMargin - 1, 800 - PhotoSnapshot::kMargin - 1));
    delete pop;
}

// With a 30 ms display time, the popup must delete itself; the QPointer then becomes null.
TEST(PhotoSnapshotTest, ClosesAndDeletesItselfAfterTheDisplayTime) {
    Window w;
    QPointer<PhotoSnapshot> pop = new PhotoSnapshot(picture(640, 360), QStringLiteral("Saved"), w.tile, &w.window);
    pop->setDisplayTime(30);
    pop->show();
    ASSERT_TRUE(waitFor([&] { return pop.isNull(); }, 5000));
}

TEST(PhotoSnapshotTest, StaysWhileThePointerRestsOnIt) {
    Window w;
    QPointer<PhotoSnapshot> pop = new PhotoSnapshot(picture(640, 360), QStringLiteral("Saved"), w.tile, &w.window);
    pop->setDisplayTime(30);
    pop->show();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(pop, &enter);
    // 120 ms is four times the display time, yet the popup must survive while the pointer is
    // inside. After Leave it must go.
    spinFor(120);
    ASSERT_FALSE(pop.isNull());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(pop, &leave);
    ASSERT_TRUE(waitFor([&] { return pop.isNull(); }, 5000));
}

TEST(PhotoSnapshotTest, AClickClosesIt) {
    Window w;
    QPointer<PhotoSnapshot> pop = new PhotoSnapshot(picture(640, 360), QStringLiteral("Saved"), w.tile, &w.window);
    pop->show();
    // The click hides the popup at once, but its deletion is deferred, so the pointer still holds
    // it.
    QTest::mouseClick(pop, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_FALSE(pop.isNull());
    EXPECT_FALSE(pop->isVisible());
    // Closed outside an event loop: the deferred deletion is run by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pop.isNull());
}

TEST(PhotoSnapshotTest, LongPathsWrapInsideThePanelAndTheFolderButtonNeedsAPath) {
    Window w;
    const QString path =
        QStringLiteral("/home/someone/Desktop/") + QString(80, QLatin1Char('a')) + QStringLiteral(".png");
    auto* pop = new PhotoSnapshot(picture(640, 360), QStringLiteral("Saved to ") + path, w.tile, &w.window);
    pop->show();
    // A one-line popup with no source or parent, built only to measure the height of a single text
    // line.
    const QSize one_line = PhotoSnapshot(picture(640, 360), QStringLiteral("Saved"), nullptr, nullptr).sizeHint();
    EXPECT_EQ(pop->width(), PhotoSnapshot::kThumbWidth + 20);
    EXPECT_GT(pop->height(), one_line.height()) << "the long path takes several lines";

    // Found by its object name. It stays hidden until setFilePath gives it a path; showing it
    // makes the panel taller, and the button must stay inside the panel.
    auto* open = pop->findChild<QPushButton*>(QStringLiteral("photo_snapshot_open_btn_"));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isVisible());
    const int before = pop->height();
    pop->setFilePath(path);
    EXPECT_TRUE(open->isVisible());
    EXPECT_GT(pop->height(), before);
    EXPECT_TRUE(pop->rect().contains(open->geometry()));
    delete pop;
}
