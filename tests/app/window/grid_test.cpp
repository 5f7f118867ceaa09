// The camera page's grid: pages of 1, 4 or 9 tiles with placeholders, the
// tile geometry, rooms, wheel paging, full screen, cameras coming and going.
#include "app/tile/camera_tile_view.h"
#include "app/tile/video_surface.h"
#include "app/window/main_window_ui.h"
#include "app/window/room_list_bar.h"
#include "app/window/view_mode_widget.h"
#include "controls/m_navigate_bar.h"
#include "support/message_capture.h"
#include "support/wait_for.h"
#include "test_cameras.h"
#include "utils/app_info_store.h"
#include "utils/stored_settings.h"
#include "window_test_support.h"

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A window showing the camera page with the given cameras.
struct GridFixture {
    explicit GridFixture(const QList<AbstractCameraSession*>& cameras, const RoomList& rooms = RoomList(),
                         const QSize& size = QSize(1200, 800)) {
        ui = new MainWindowUI(&window);
        window.show();
        window.resize(size);
        ui->setStatus(MainWindowUI::LoadingDevices);
        ui->setRoomList(rooms, QStringLiteral("1620000001"));
        ui->onDeviceListLoaded(cameras);
    }
    int placeholders() const {
        int n = 0;
        for (QWidget* w : ui->cameraPage()->shownItems()) n += w->objectName() == QLatin1String("empty_camera");
        return n;
    }
    QStringList shownDids() const {
        QStringList dids;
        for (QWidget* w : ui->cameraPage()->shownItems())
            if (auto* t = qobject_cast<CameraTile*>(w)) dids << ui->cameraPage()->clientOf(t)->did();
        return dids;
    }
    void wheel(int dy) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        ui->cameraPage()->slotQFrameDeviceListWheelEvent(&e);
    }
    // One notch as the window system delivers it: to the widget under the
    // pointer, then on to its parents while none accepts it.
    static void wheelOver(QWidget* w, int dy) {
        QWheelEvent e(QPointF(20, 20), QPointF(w->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        // Straight to notify: sendEvent would take the mark off again.
        qApp->notify(w, &e);
    }
    QWidget window;
    MainWindowUI* ui = nullptr;
};

}  // namespace

TEST(Grid, PagesTilesAndPlaceholders) {
    struct Case {
        int cameras, dim, page;  // page: 1-based page to look at
        int pages, tiles, placeholders;
    };
    const Case cases[] = {
        {5, 2, 1, 2, 4, 0},  // first page full
        {5, 2, 2, 2, 1, 3},  // second page: one tile, three placeholders
        {5, 3, 1, 1, 5, 4}, {5, 1, 5, 5, 1, 0}, {9, 3, 1, 1, 9, 0}, {10, 3, 2, 2, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 cameras, %2x%2, page %3").arg(c.cameras).arg(c.dim).arg(c.page).toStdString());
        WindowTestEnv env;
        TestCameras cams;
        for (int i = 0; i < c.cameras; ++i) cams.add(QString::number(1000 + i));
        GridFixture f(cams.list());
        f.ui->setGridMode(c.dim);
        f.ui->cameraPage()->navigateBar()->setCurrentPage(c.page);
        EXPECT_EQ(f.ui->cameraPage()->navigateBar()->pageCount(), c.pages);
        EXPECT_EQ(f.ui->cameraPage()->currentPage(), c.page - 1);
        EXPECT_EQ(f.ui->cameraPage()->shownItems().size(), c.dim * c.dim);
        EXPECT_EQ(f.shownDids().size(), c.tiles);
        EXPECT_EQ(f.placeholders(), c.placeholders);
        // Only the tiles of the page are visible.
        int visible = 0;
        for (CameraTile* t : f.ui->cameraPage()->tiles()) visible += !t->isHidden();
        EXPECT_EQ(visible, c.tiles);
    }
}

// Every shape of the grid: its cells a page, the page's first camera in the
// large cell of a shape with one, "Auto" quality HD there and SD in the
// small cells, and the choice stored as the shape's value.
TEST(Grid, ShapesPlaceTheirCellsAndAutoQualityFollowsTheCellSize) {
    struct Case {
        int shape, cells;
        bool large;
    };
    const Case cases[] = {{23, 6, false}, {4, 16, false}, {105, 6, true}, {107, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("shape %1").arg(c.shape).toStdString());
        WindowTestEnv env;
        TestCameras cams;
        for (int i = 0; i < 7; ++i) {
            const QString did = QString::number(3000 + i);
            AppInfoStore::instance().setValue(did, QStringLiteral("quality"), 0);
            cams.add(did);
        }
        GridFixture f(cams.list());
        f.ui->chooseGrid(c.shape);
        EXPECT_EQ(StoredSettings::kPageMode.value(), c.shape);
        CameraPage* page = f.ui->cameraPage();
        ASSERT_EQ(page->shownItems().size(), c.cells);
        EXPECT_EQ(page->navigateBar()->pageCount(), (7 + c.cells - 1) / c.cells);
        auto* first = qobject_cast<CameraTile*>(page->shownItems().first());
        ASSERT_TRUE(first);
        EXPECT_EQ(first, page->roomTiles().first());
        const QSize small = page->shownItems().last()->size();
        if (c.large) {
            EXPECT_GE(first->width(), 2 * small.width());
        } else {
            EXPECT_EQ(first->size(), small);
        }
        for (QWidget* w : page->shownItems()) {
            auto* t = qobject_cast<CameraTile*>(w);
            if (!t) continue;
            EXPECT_EQ(toInt(t->effectiveQuality()), c.large && t == first ? 2 : 1) << qPrintable(t->objectName());
        }
    }
}

// "Auto" quality asks for SD while a tile shares its page with others and HD
// when it has the page to itself, whichever grid the tiles were made in.
TEST(Grid, AutoQualityFollowsTheGrid) {
    struct Case {
        int storedDim;  // grid when the list arrives (0: never chosen)
        int dim;        // grid chosen afterwards
        int quality;    // what an "Auto" tile asks for
    };
    const Case cases[] = {{0, 3, 1}, {0, 2, 1}, {3, 1, 2}, {3, 3, 1}, {1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 then %2").arg(c.storedDim).arg(c.dim).toStdString());
        WindowTestEnv env;
        AppInfoStore::instance().setValue(QStringLiteral("settings"), QStringLiteral("page_mode"), c.storedDim);
        TestCameras cams;
        for (int i = 0; i < 4; ++i) {
            const QString did = QString::number(2000 + i);
            AppInfoStore::instance().setValue(did, QStringLiteral("quality"), 0);
            cams.add(did);
        }
        GridFixture f(cams.list());
        if (c.storedDim > 1) {
            for (CameraTile* t : f.ui->cameraPage()->tiles())
                EXPECT_EQ(toInt(t->effectiveQuality()), 1) << "made in a shared page";
        }
        f.ui->setGridMode(c.dim);
        for (CameraTile* t : f.ui->cameraPage()->tiles()) {
            EXPECT_EQ(toInt(t->chosenQuality()), 0);
            EXPECT_EQ(toInt(t->effectiveQuality()), c.quality);
        }
    }
}

TEST(Grid, RoomWithoutCamerasShowsOnlyPlaceholders) {
    WindowTestEnv env;
    TestCameras cams;
    cams.add(QStringLiteral("1"), QStringLiteral("Living room"));
    GridFixture f(cams.list(), makeRooms({{QStringLiteral("100001"), QStringLiteral("Living room")},
                                          {QStringLiteral("100002"), QStringLiteral("Kitchen")}}));
    f.ui->setGridMode(2);
    f.ui->cameraPage()->onRoomChosen(RoomChoice::named(QStringLiteral("100002")));
    EXPECT_EQ(f.ui->cameraPage()->navigateBar()->pageCount(), 0);
    EXPECT_TRUE(f.ui->cameraPage()->roomTiles().isEmpty());
    EXPECT_EQ(f.placeholders(), 4);
}

// The tiles as the window places them: 16:9 videos under 30-pixel bars, 6
// pixels apart, centred in the grid's own widget (right of the rooms' bar,
// between the title and the bottom bar) with room for the chosen tile's
// frame on every side: at 1200x800 one tile is as wide as the grid allows.
TEST(Grid, TileGeometryKeepsSixteenByNineAndCentres) {
    const QSize windows[] = {{1200, 800}, {1100, 700}, {1222, 768}, {900, 1000}};
    for (const QSize& size : windows)
        for (int dim = 1; dim <= 3; ++dim) {
            SCOPED_TRACE(
                QStringLiteral("%1x%2, %3 a side").arg(size.width()).arg(size.height()).arg(dim).toStdString());
            WindowTestEnv env;
            TestCameras cams;
            for (int i = 0; i < 9; ++i) cams.add(QString::number(2000 + i));
            GridFixture f(cams.list(), RoomList(), size);
            f.ui->setGridMode(dim);
            QCoreApplication::processEvents();
            ASSERT_EQ(f.ui->cameraPage()->shownItems().size(), dim * dim);
            QWidget* grid = f.ui->cameraPage()->shownItems().first()->parentWidget();
            EXPECT_EQ(grid->geometry().left(), f.ui->cameraPage()->leftBarWidth());
            EXPECT_EQ(grid->height(), size.height() - 48 - 1 - 30);
            QRect all;
            for (QWidget* w : f.ui->cameraPage()->shownItems()) {
                const QRect r = w->geometry();
                EXPECT_LE(qAbs(r.width() * 9 - (r.height() - 30) * 16), 16 * 9) << r.width() << "x" << r.height();
                all |= r;
            }
            const int left = all.left(), right = grid->width() - 1 - all.right();
            const int top = all.top(), bottom = grid->height() - 1 - all.bottom();
            EXPECT_GE(qMin(left, right), 3);
            EXPECT_GE(qMin(top, bottom), 3);
            EXPECT_LE(qAbs(left - right), 1);
            EXPECT_LE(qAbs(top - bottom), 1);
        }
}

TEST(Grid, PageModeNeverStoredIsOneTilePerPageAndOnlyAChoiceIsStored) {
    WindowTestEnv env;
    TestCameras cams;
    for (int i = 0; i < 3; ++i) cams.add(QString::number(3000 + i));
    GridFixture f(cams.list());
    EXPECT_EQ(f.ui->gridDim(), 0);
    EXPECT_EQ(f.ui->viewModeWidget()->currentIndex(), -1);
    EXPECT_EQ(f.ui->cameraPage()->shownItems().size(), 1);
    EXPECT_EQ(f.ui->cameraPage()->navigateBar()->pageCount(), 3);
    EXPECT_TRUE(AppInfoStore::instance().value(QStringLiteral("settings"), QStringLiteral("page_mode")).isUndefined());

    f.ui->onViewModeChanged(2);  // "9Windows"
    EXPECT_EQ(AppInfoStore::instance().value(QStringLiteral("settings"), QStringLiteral("page_mode")).toInt(), 3);
    EXPECT_EQ(f.ui->gridDim(), 3);
    EXPECT_EQ(f.placeholders(), 6);
}

TEST(Grid, StoredPageModeOutOfRangeReadsAsNeverChosen) {
    WindowTestEnv env;
    AppInfoStore::instance().setValue(QStringLiteral("settings"), QStringLiteral("page_mode"), 7);
    QWidget window;
    auto* ui = new MainWindowUI(&window);
    EXPECT_EQ(ui->gridDim(), 0);
    EXPECT_EQ(ui->viewModeWidget()->currentIndex(), -1);
}

// All, default (no room, not shared), shared and one named room; the choice
// is kept per user; a room that does not hold the current tile goes back to
// the first page.
TEST(Grid, RoomFilterAndChoiceStoredPerUser) {
    WindowTestEnv env;
    TestCameras cams;
    cams.add(QStringLiteral("a1"), QStringLiteral("Living room"));
    cams.add(QStringLiteral("a2"), QStringLiteral("Living room"));
    cams.add(QStringLiteral("b1"), QStringLiteral("Kitchen"));
    cams.add(QStringLiteral("d1"));
    cams.add(QStringLiteral("s1"), QString(), true);
    const RoomList rooms = makeRooms({{QStringLiteral("100001"), QStringLiteral("Living room")},
                                      {QStringLiteral("100002"), QStringLiteral("Kitchen")}});
    GridFixture f(cams.list(), rooms);
    f.ui->setGridMode(1);

    auto dids = [&] {
        QStringList d;
        for (CameraTile* t : f.ui->cameraPage()->roomTiles()) d << f.ui->cameraPage()->clientOf(t)->did();
        return d;
    };
    EXPECT_EQ(dids(), (QStringList{"a1", "a2", "b1", "d1", "s1"}));
    f.ui->cameraPage()->navigateBar()->setCurrentPage(3);  // b1
    ASSERT_EQ(f.shownDids(), QStringList{"b1"});

    QPushButton* living = f.ui->cameraPage()->roomListBar()->findChild<QPushButton*>(QStringLiteral("100001"));
    ASSERT_NE(living, nullptr);
    living->click();
    EXPECT_EQ(dids(), (QStringList{"a1", "a2"}));
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 0);  // b1 left the list
    EXPECT_EQ(f.shownDids(), QStringList{"a1"});
    const QString group = QStringLiteral("user_1620000001");
    EXPECT_EQ(AppInfoStore::instance().value(group, QStringLiteral("room_type")).toString(), QStringLiteral("named"));
    EXPECT_EQ(AppInfoStore::instance().value(group, QStringLiteral("room_name")).toString(), QStringLiteral("100001"));

    f.ui->cameraPage()->roomListBar()->findChild<QPushButton*>(QStringLiteral("default_1"))->click();
    EXPECT_EQ(dids(), QStringList{"d1"});
    f.ui->cameraPage()->roomListBar()->findChild<QPushButton*>(QStringLiteral("share_1"))->click();
    EXPECT_EQ(dids(), QStringList{"s1"});
    EXPECT_EQ(AppInfoStore::instance().value(group, QStringLiteral("room_type")).toString(), QStringLiteral("shared"));

    // The next camera list of the same user opens on the stored room.
    living->click();
    GridFixture again(cams.list(), rooms);
    QStringList d;
    for (CameraTile* t : again.ui->cameraPage()->roomTiles()) d << again.ui->cameraPage()->clientOf(t)->did();
    EXPECT_EQ(d, (QStringList{"a1", "a2"}));
}

TEST(Grid, WheelPagesWithinTheFirstAndLastPage) {
    WindowTestEnv env;
    TestCameras cams;
    for (int i = 0; i < 5; ++i) cams.add(QString::number(4000 + i));
    GridFixture f(cams.list());
    f.ui->setGridMode(2);
    ASSERT_EQ(f.ui->cameraPage()->currentPage(), 0);
    f.wheel(120);  // up on the first page
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 0);
    f.wheel(-120);
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 1);
    EXPECT_EQ(f.ui->cameraPage()->navigateBar()->currentPage(), 2);
    f.wheel(-120);  // down on the last page
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 1);
    f.wheel(120);
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 0);

    // While the zoom mode is on, the wheel belongs to the video.
    MainWindowUI::setZoomMode(true);
    f.wheel(-120);
    MainWindowUI::setZoomMode(false);
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 0);

    // A wheel over a tile pages the same way.
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    emit f.ui->cameraPage()->tiles().first()->signalWheelEvent(&e);
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 1);
}

// Whichever part of a tile is under the pointer, one notch is one page: the
// tile's own handling of the wheel must not let it go on to the grid.
TEST(Grid, OneWheelNotchOverATileTurnsOnePage) {
    WindowTestEnv env;
    TestCameras cams;
    for (int i = 0; i < 9; ++i) cams.add(QString::number(4100 + i));
    GridFixture f(cams.list());
    f.ui->setGridMode(1);
    const char* const parts[] = {"video_area_", "surface", "QWidgetRoot"};
    for (const char* part : parts) {
        for (const int dy : {-120, 120}) {
            SCOPED_TRACE(std::string(part) + (dy < 0 ? " down" : " up"));
            f.ui->cameraPage()->navigateBar()->setCurrentPage(5);
            CameraTile* tile = f.ui->cameraPage()->currentTile();
            ASSERT_NE(tile, nullptr);
            ASSERT_TRUE(waitFor([&] { return tile->ui() != nullptr; }, 2000));
            QWidget* over = QLatin1String(part) == QLatin1String("surface")
                                ? tile->findChild<VideoSurface*>()
                                : tile->findChild<QWidget*>(QLatin1String(part));
            ASSERT_NE(over, nullptr);
            GridFixture::wheelOver(over, dy);
            EXPECT_EQ(f.ui->cameraPage()->navigateBar()->currentPage(), dy < 0 ? 6 : 4);
            EXPECT_EQ(f.ui->cameraPage()->currentPage(), dy < 0 ? 5 : 3);
        }
    }
}

TEST(Grid, FullScreenOfOneTileAndBackRestoresTheGrid) {
    WindowTestEnv env;
    TestCameras cams;
    for (int i = 0; i < 5; ++i) cams.add(QString::number(5000 + i));
    GridFixture f(cams.list());
    f.ui->setGridMode(2);
    f.ui->cameraPage()->navigateBar()->setCurrentPage(2);
    const QRect normal = f.window.geometry();
    CameraTile* tile = f.ui->cameraPage()->tiles().at(4);

    emit tile->enterFullscreen();
    ASSERT_TRUE(waitFor([&] { return f.ui->cameraPage()->fullscreenTile() == tile; }, 2000));
    EXPECT_EQ(f.ui->gridDim(), 1);
    EXPECT_EQ(f.ui->viewModeWidget()->currentIndex(), 0);
    EXPECT_EQ(f.ui->cameraPage()->navigateBar()->pageCount(), 5);
    EXPECT_EQ(f.ui->cameraPage()->navigateBar()->currentPage(), 5);
    EXPECT_TRUE(f.window.findChild<QWidget*>(QStringLiteral("title_bar"))->isHidden());
    EXPECT_TRUE(f.window.findChild<QWidget*>(QStringLiteral("left_bar_"))->isHidden());
    EXPECT_TRUE(f.window.findChild<QWidget*>(QStringLiteral("bottom_bar_"))->isHidden());
    EXPECT_EQ(f.shownDids(), QStringList{QStringLiteral("5004")});

    emit tile->leaveFullscreen();
    ASSERT_TRUE(waitFor([&] { return f.ui->cameraPage()->fullscreenTile() == nullptr; }, 2000));
    EXPECT_EQ(f.ui->gridDim(), 2);
    EXPECT_EQ(f.ui->viewModeWidget()->currentIndex(), 1);
    EXPECT_EQ(f.ui->cameraPage()->navigateBar()->pageCount(), 2);
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 1);
    EXPECT_EQ(f.placeholders(), 3);
    EXPECT_FALSE(f.window.findChild<QWidget*>(QStringLiteral("title_bar"))->isHidden());
    EXPECT_FALSE(f.window.findChild<QWidget*>(QStringLiteral("bottom_bar_"))->isHidden());
    EXPECT_TRUE(waitFor([&] { return f.window.geometry() == normal; }, 2000));
}

// In full screen the grid keeps one page per tile underneath, but the wheel
// must not turn it: the next tile would be laid over the full-screen one and
// the window could no longer be brought back.
TEST(Grid, WheelInFullScreenLeavesThePageAndEscapeBringsTheGridBack) {
    WindowTestEnv env;
    TestCameras cams;
    for (int i = 0; i < 5; ++i) cams.add(QString::number(5100 + i));
    GridFixture f(cams.list());
    f.ui->setGridMode(2);
    CameraTile* tile = f.ui->cameraPage()->tiles().at(1);
    // The tile builds its view when the page first shows.
    ASSERT_TRUE(waitFor([&] { return tile->ui() != nullptr; }, 2000));
    emit tile->enterFullscreen();
    ASSERT_TRUE(waitFor([&] { return f.ui->cameraPage()->fullscreenTile() == tile; }, 2000));
    ASSERT_EQ(f.ui->cameraPage()->currentPage(), 1);
    QWidget* video = tile->findChild<QWidget*>(QStringLiteral("video_area_"));
    ASSERT_NE(video, nullptr);

    for (const int dy : {-120, 120, -120, -120}) {
        SCOPED_TRACE(dy);
        // Over the tile's video and over the frame around it.
        GridFixture::wheelOver(video, dy);
        f.wheel(dy);
        EXPECT_EQ(f.ui->cameraPage()->currentPage(), 1);
        EXPECT_EQ(f.ui->cameraPage()->navigateBar()->currentPage(), 2);
        EXPECT_EQ(f.shownDids(), QStringList{"5101"});
        int visible = 0;
        for (CameraTile* t : f.ui->cameraPage()->tiles()) visible += !t->isHidden();
        EXPECT_EQ(visible, 1);
        EXPECT_TRUE(tile->ui()->isFullscreen());
    }

    QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(tile, &escape);
    ASSERT_TRUE(waitFor([&] { return f.ui->cameraPage()->fullscreenTile() == nullptr; }, 2000));
    EXPECT_EQ(f.ui->gridDim(), 2);
    EXPECT_EQ(f.ui->cameraPage()->currentPage(), 0);
    EXPECT_EQ(f.shownDids(), (QStringList{"5100", "5101", "5102", "5103"}));
    EXPECT_FALSE(f.window.findChild<QWidget*>(QStringLiteral("title_bar"))->isHidden());
}

TEST(Grid, CameraAddedInAnUnknownRoomAndCameraRemovedInFullScreen) {
    WindowTestEnv env;
    MessageCapture messages;
    TestCameras cams;
    cams.add(QStringLiteral("c1"), QStringLiteral("Living room"));
    cams.add(QStringLiteral("c2"), QStringLiteral("Living room"));
    GridFixture f(cams.list(), makeRooms({{QStringLiteral("100001"), QStringLiteral("Living room")}}));
    f.ui->setGridMode(2);

    FakeTileCamera* added = cams.add(QStringLiteral("c3"), QStringLiteral("Attic"));
    f.ui->onCameraAdded(added);
    EXPECT_TRUE(messages.contains(QStringLiteral("camera:c3 added and it's room:Attic not visibile")));
    EXPECT_NE(f.ui->cameraPage()->roomListBar()->findChild<QPushButton*>(QStringLiteral("Attic")), nullptr);
    EXPECT_EQ(f.shownDids(), (QStringList{"c1", "c2", "c3"}));

    CameraTile* tile = f.ui->cameraPage()->tiles().at(1);
    emit tile->enterFullscreen();
    ASSERT_TRUE(waitFor([&] { return f.ui->cameraPage()->fullscreenTile() == tile; }, 2000));
    QPointer<CameraTile> gone = tile;
    f.ui->onCameraRemoved(cams.list().at(1));
    EXPECT_TRUE(messages.contains(QStringLiteral("camera wa removed! that it is fullscreen now")));
    EXPECT_EQ(f.ui->cameraPage()->fullscreenTile(), nullptr);
    EXPECT_EQ(f.ui->gridDim(), 2);
    EXPECT_EQ(f.shownDids(), (QStringList{"c1", "c3"}));
    EXPECT_FALSE(f.window.findChild<QWidget*>(QStringLiteral("title_bar"))->isHidden());
    flushDeferredDeletes();
    EXPECT_TRUE(gone.isNull());

    f.ui->onCameraRemoved(cams.list().at(1));  // already gone
    EXPECT_TRUE(messages.contains(QStringLiteral("camera widget not found:c2")));
}

// Camera events after close was confirmed, or outside the camera list, are
// dropped.
TEST(Grid, ListEventsAreDroppedWhenTheStatusCannotTakeThem) {
    WindowTestEnv env;
    TestCameras cams;
    cams.add(QStringLiteral("e1"));
    QWidget window;
    auto* ui = new MainWindowUI(&window);
    ui->setStatus(MainWindowUI::LoginView);
    ui->onDeviceListLoaded(cams.list());
    EXPECT_EQ(ui->status(), MainWindowUI::LoginView);
    EXPECT_EQ(ui->cameraPage(), nullptr);  // no page, no tiles

    ui->setStatus(MainWindowUI::LoadingDevices);
    ui->onDeviceListLoaded({});
    EXPECT_EQ(ui->status(), MainWindowUI::NoDevice);
}
