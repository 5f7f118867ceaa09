// Digital zoom of the video surface: the step geometry, its limits, the wheel
// and drag rules, and that a zoomed surface paints the right part of the
// picture while reading only what is visible.
#include "app/tile/video_surface.h"
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "fake_tile_camera.h"
#include "support/temp_work_dir.h"
#include "utils/app_info_store.h"

#include <QApplication>
#include <QMap>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A 640x360 surface at 0,0 in a 640x360 area that clips it.
struct Area {
    QWidget parent;
    VideoSurface* surface;
    Area() : surface(new VideoSurface(&parent)) {
        parent.resize(640, 360);
        surface->setGeometry(0, 0, 640, 360);
        parent.show();
    }
};

void sendWheel(QWidget* target, QPoint pos, int deltaY, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Left half red, right half blue, a green square in the middle.
QImage testPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
    p.fillRect(size.width() / 2 - 20, size.height() / 2 - 20, 40, 40, Qt::green);
    return image;
}

class ZoomModeGuard {
public:
    explicit ZoomModeGuard(bool on) { VideoSurface::setZoomMode(on); }
    ~ZoomModeGuard() { VideoSurface::setZoomMode(false); }
};

}  // namespace

TEST(VideoSurfaceTest, ZoomStepsKeepThePointUnderThePointer) {
    Area a;
    a.surface->zoomIn(100, 50);
    // 360 x 1.4 is slightly below 504 in double precision.
    EXPECT_EQ(a.surface->geometry(), QRect(-40, -20, 896, 503));
    EXPECT_EQ(a.surface->zoomLevel(), 1);
    for (int i = 2; i <= 5; ++i) a.surface->zoomIn(100, 50);
    EXPECT_EQ(a.surface->zoomLevel(), 5);
    const QRect fifth = a.surface->geometry();
    a.surface->zoomIn(100, 50);  // a sixth step does nothing
    EXPECT_EQ(a.surface->zoomLevel(), 5);
    EXPECT_EQ(a.surface->geometry(), fifth);
    for (int i = 0; i < 5; ++i) a.surface->zoomOut(0, 0);
    EXPECT_EQ(a.surface->zoomLevel(), 0);
    EXPECT_EQ(a.surface->geometry(), QRect(0, 0, 640, 360));
    a.surface->zoomOut(0, 0);  // a step out at level 0 does nothing
    EXPECT_EQ(a.surface->geometry(), QRect(0, 0, 640, 360));
    EXPECT_EQ(a.surface->zoomLevel(), 0);
}

TEST(VideoSurfaceTest, TheWheelZoomsOnlyWithCtrlOrInZoomMode) {
    Area a;
    sendWheel(a.surface, QPoint(100, 50), 120, Qt::NoModifier);
    EXPECT_EQ(a.surface->zoomLevel(), 0);
    sendWheel(a.surface, QPoint(100, 50), 120, Qt::ControlModifier);
    EXPECT_EQ(a.surface->zoomLevel(), 1);
    {
        ZoomModeGuard zoom(true);
        sendWheel(a.surface, QPoint(10, 10), 120, Qt::NoModifier);
        EXPECT_EQ(a.surface->zoomLevel(), 2);
        sendWheel(a.surface, QPoint(10, 10), -120, Qt::NoModifier);
        EXPECT_EQ(a.surface->zoomLevel(), 1);
    }
}

TEST(VideoSurfaceTest, DraggingPansOnlyWithCtrlOrInZoomMode) {
    Area a;
    a.surface->zoomIn(320, 180);
    const QPoint start = a.surface->pos();
    QTest::mousePress(a.surface, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseMove(a.surface, QPoint(330, 220));
    QTest::mouseRelease(a.surface, Qt::LeftButton, Qt::NoModifier, QPoint(330, 220));
    EXPECT_EQ(a.surface->pos(), start);

    ZoomModeGuard zoom(true);
    QTest::mousePress(a.surface, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(330, 220), QPointF(a.surface->mapToGlobal(QPoint(330, 220))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.surface, &move);
    EXPECT_EQ(a.surface->pos(), start + QPoint(30, 20));
}

TEST(VideoSurfaceTest, AZoomedSurfacePaintsTheVisiblePartFromASourceSizedPicture) {
    Area a;
    // The picture stays at its source size however far the surface is zoomed.
    const QImage picture = testPicture(QSize(640, 360));
    a.surface->setFrame(picture);
    for (int i = 0; i < 5; ++i) {
        const QPoint centre = a.surface->mapFromParent(QPoint(320, 180));
        a.surface->zoomIn(centre.x(), centre.y());
    }
    ASSERT_GT(a.surface->width(), 3000);
    const QRect visible = a.surface->visibleRect();
    EXPECT_EQ(visible.size(), QSize(640, 360));
    const QRect source = a.surface->sourceRectFor(visible);
    // Only about a fifth of the picture in each direction is read.
    EXPECT_LE(source.width(), 640 / 5 + 2);
    EXPECT_LE(source.height(), 360 / 5 + 2);
    EXPECT_TRUE(QRect(QPoint(0, 0), picture.size()).contains(source));

    // The area shows the middle of the picture enlarged: the green square
    // fills the centre, red and blue stay at the sides.
    const QImage shot = a.parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(QColor(shot.pixel(320, 180)), QColor(Qt::green));
    EXPECT_EQ(QColor(shot.pixel(5, 180)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(634, 180)), QColor(Qt::blue));
}

class TileWheelTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppInfoStore::instance().load(work_.path(), work_.path());
        tile_ = std::make_unique<CameraTile>(&camera_);
        tile_->resize(640, 360);
        tile_->show();
        tile_->ui()->playButton()->click();
        emit camera_.played(PlayStatus::Playing);
    }
    TempWorkDir work_;
    FakeTileCamera camera_;
    std::unique_ptr<CameraTile> tile_;
};

TEST_F(TileWheelTest, WheelWithoutCtrlReachesTheGridAndZoomsOtherwise) {
    int toGrid = 0;
    QObject::connect(tile_.get(), &CameraTile::signalWheelEvent, [&toGrid](QWheelEvent*) { ++toGrid; });
    VideoSurface* surface = tile_->ui()->surface();
    sendWheel(surface, QPoint(100, 50), -120, Qt::NoModifier);
    EXPECT_EQ(toGrid, 1);
    EXPECT_EQ(surface->zoomLevel(), 0);

    sendWheel(surface, QPoint(100, 50), 120, Qt::ControlModifier);
    EXPECT_EQ(toGrid, 1);
    EXPECT_EQ(surface->zoomLevel(), 1);
    {
        ZoomModeGuard zoom(true);
        sendWheel(tile_->ui()->videoArea(), QPoint(100, 50), 120, Qt::NoModifier);
        EXPECT_EQ(toGrid, 1);
        EXPECT_EQ(surface->zoomLevel(), 2);
    }
    // Zoomed, the converter is asked for the surface's size, never more than
    // the camera sends (the video buffer's rule).
    tile_->pullFrame();
    EXPECT_EQ(camera_.frameSizes.last(), surface->size());
}

namespace {

// Counts the paint events its watched widgets receive.
struct PaintCounter : QObject {
    QMap<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

}  // namespace

using PlayingTileTest = TileWheelTest;

// The tile's style sheet gives every label a transparent background, which
// would make the surface (a label) see-through: each picture would then
// repaint every widget behind it, up to the window.
TEST_F(PlayingTileTest, ANewPictureRepaintsTheSurfaceAloneNotTheWidgetsBehindIt) {
    VideoSurface* surface = tile_->ui()->surface();
    QImage picture(surface->size(), QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    surface->setFrame(picture);
    QApplication::processEvents();

    PaintCounter counter;
    const QList<QWidget*> behind{tile_->ui()->videoArea(), surface->parentWidget()->parentWidget(), tile_->ui()->root(),
                                 tile_.get()};
    for (QWidget* w : behind) w->installEventFilter(&counter);
    surface->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
        picture.fill(i % 2 ? Qt::darkBlue : Qt::darkRed);
        surface->setFrame(picture.copy());
        const int before = counter.paints.value(surface);
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints.value(surface) > before; }, 5000));
    }
    for (QWidget* w : behind) EXPECT_EQ(counter.paints.value(w), 0) << w->objectName().toStdString();
    // Restyling the tile keeps the surface opaque.
    tile_->ui()->root()->setStyleSheet(tile_->ui()->root()->styleSheet() + QStringLiteral(" "));
    QApplication::processEvents();
    counter.paints.clear();
    surface->setFrame(picture.copy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints.value(surface) > 0; }, 5000));
    for (QWidget* w : behind) EXPECT_EQ(counter.paints.value(w), 0) << w->objectName().toStdString();
}
