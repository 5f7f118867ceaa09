// The camera page's keyboard, offscreen: the key table, the moves of the
// choice, and the keys against the window (grid, pages, choice, full
// screen, the chosen tile's actions), the focus frame, pin codes and the
// pages where the keys are not the grid's.
#include "app/window/grid_keyboard.h"
#include "app/tile/camera_tile_view.h"
#include "app/tile/video_surface.h"
#include "app/window/main_window_ui.h"
#include "app/window/shortcuts_sheet.h"
#include "app/window/tile_focus_frame.h"
#include "app/window/view_mode_widget.h"
#include "camera/session/play_error.h"
#include "controls/browser_web_view.h"
#include "controls/m_navigate_bar.h"
#include "support/message_capture.h"
#include "support/wait_for.h"
#include "test_cameras.h"
#include "utils/stored_settings.h"
#include "window_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Action = GridKeyboard::Action;

namespace {

// The camera page with cameras "7000".."70nn" on a grid of dim, in an active
// window so that keys go where the focus is.
struct KeysFixture {
    explicit KeysFixture(int cameras, int dim = 2) {
        for (int i = 0; i < cameras; ++i) cams.add(QString::number(7000 + i));
        ui = new MainWindowUI(&window);
        window.resize(1200, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        ui->setStatus(MainWindowUI::LoadingDevices);
        ui->setRoomList(RoomList(), QStringLiteral("1620000001"));
        ui->onDeviceListLoaded(cams.list());
        ui->viewModeWidget()->setCurrentIndex(MainWindowUI::shapeIndex(dim));
        ui->onViewModeChanged(MainWindowUI::shapeIndex(dim));
    }
    ~KeysFixture() { QApplication::setActiveWindow(nullptr); }

    // A key typed as the window system delivers it: to the focus widget.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(key), modifiers);
    }
    CameraTile* tile(int i) const { return ui->cameraPage()->roomTiles().at(i); }
    int indexOf(CameraTile* t) const { return t ? int(ui->cameraPage()->roomTiles().indexOf(t)) : -1; }
    int chosen() const { return indexOf(ui->keyboard()->chosenTile()); }
    int fullscreen() const { return indexOf(ui->cameraPage()->fullscreenTile()); }
    bool focusIn(CameraTile* t) const {
        QWidget* f = QApplication::focusWidget();
        return f && (f == t || t->isAncestorOf(f));
    }
    // The tile's video plays (the view is built on the first show).
    void playing(int i) {
        ASSERT_TRUE(waitFor([&] { return tile(i)->ui() != nullptr; }, 2000));
        emit ui->cameraPage()->clientOf(tile(i))->played(PlayStatus::Playing);
        ASSERT_EQ(tile(i)->tileState(), TileState::Playing);
    }
    // Stops at the pin code: the camera refused a play without one.
    void asksPin(int i) {
        ASSERT_TRUE(waitFor([&] { return tile(i)->ui() != nullptr; }, 2000));
        emit ui->cameraPage()->clientOf(tile(i))->failed(PlayError::kWrongPin);
        ASSERT_EQ(tile(i)->tileState(), TileState::AuthInput);
        // The panel's widgets show once the event loop runs.
        ASSERT_TRUE(waitFor([&] { return tile(i)->findChild<QLineEdit*>()->isVisible(); }, 2000));
    }
    static QRect frameWanted(CameraTile* t) {
        const int w = TileFocusFrame::kWidth;
        return t->geometry().adjusted(-w, -w, w, w);
    }

    WindowTestEnv env;
    TestCameras cams;
    QWidget window;
    MainWindowUI* ui = nullptr;
};

// The keys pressed that reach a widget.
struct KeySpy : QObject {
    QList<int> keys;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(event)->key();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

TEST(GridKeyboard, KeyTable) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        Action want;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {Qt::Key_1, none, Action::GridOne},
        {Qt::Key_4, none, Action::GridFour},
        {Qt::Key_9, Qt::KeypadModifier, Action::GridNine},
        {Qt::Key_2, none, Action::None},
        {Qt::Key_4, Qt::ControlModifier, Action::None},
        {Qt::Key_4, Qt::AltModifier, Action::None},
        {Qt::Key_PageUp, none, Action::PreviousPage},
        {Qt::Key_PageDown, none, Action::NextPage},
        {Qt::Key_PageDown, Qt::ShiftModifier, Action::None},
        {Qt::Key_Left, none, Action::ChooseLeft},
        {Qt::Key_Right, Qt::KeypadModifier, Action::ChooseRight},
        {Qt::Key_Up, none, Action::ChooseUp},
        {Qt::Key_Down, none, Action::ChooseDown},
        {Qt::Key_Tab, none, Action::ChooseNext},
        {Qt::Key_Backtab, Qt::ShiftModifier, Action::ChoosePrevious},
        {Qt::Key_Tab, Qt::ShiftModifier, Action::ChoosePrevious},
        {Qt::Key_Tab, Qt::ControlModifier, Action::None},
        {Qt::Key_Return, none, Action::ToggleFullscreen},
        {Qt::Key_Enter, Qt::KeypadModifier, Action::ToggleFullscreen},
        {Qt::Key_F, none, Action::ToggleFullscreen},
        {Qt::Key_F, Qt::ControlModifier, Action::None},
        {Qt::Key_Escape, none, Action::LeaveFullscreen},
        {Qt::Key_S, none, Action::Screenshot},
        {Qt::Key_S, Qt::ShiftModifier, Action::Screenshot},
        {Qt::Key_S, Qt::ControlModifier, Action::None},
        {Qt::Key_R, none, Action::Record},
        {Qt::Key_M, none, Action::Sound},
        {Qt::Key_M, Qt::MetaModifier, Action::None},
        {Qt::Key_H, none, Action::HealthOverlay},
        {Qt::Key_H, Qt::ControlModifier, Action::None},
        {Qt::Key_Left, Qt::ControlModifier, Action::TurnLeft},
        {Qt::Key_Right, Qt::ControlModifier, Action::TurnRight},
        {Qt::Key_Up, Qt::ControlModifier | Qt::KeypadModifier, Action::TurnUp},
        {Qt::Key_Down, Qt::ControlModifier, Action::TurnDown},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, Action::None},
        {Qt::Key_Left, Qt::AltModifier, Action::None},
        {Qt::Key_Plus, Qt::ShiftModifier, Action::ZoomIn},
        {Qt::Key_Plus, Qt::KeypadModifier, Action::ZoomIn},
        {Qt::Key_Equal, none, Action::ZoomIn},
        {Qt::Key_Minus, none, Action::ZoomOut},
        {Qt::Key_Minus, Qt::KeypadModifier, Action::ZoomOut},
        {Qt::Key_Minus, Qt::ControlModifier, Action::None},
        {Qt::Key_F1, none, Action::Shortcuts},
        {Qt::Key_F11, none, Action::None},
        {Qt::Key_Space, none, Action::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridKeyboard::actionFor(c.key, c.modifiers), c.want)
            << QKeySequence(c.key).toString().toStdString() << " modifiers " << int(c.modifiers);
    }
}

TEST(GridKeyboard, MovesOfTheChoice) {
    struct Case {
        int index, count, dim;
        Action move;
        int want;
    };
    const Case cases[] = {
        // Arrows stay on the page; left and right go on to the next row.
        {1, 10, 2, Action::ChooseLeft, 0},
        {0, 10, 2, Action::ChooseLeft, -1},
        {4, 10, 2, Action::ChooseLeft, -1},  // first of the second page
        {1, 10, 2, Action::ChooseRight, 2},
        {3, 10, 2, Action::ChooseRight, -1},  // last of the first page
        {9, 10, 2, Action::ChooseRight, -1},  // last tile
        {1, 10, 2, Action::ChooseDown, 3},
        {3, 10, 2, Action::ChooseDown, -1},
        {8, 10, 2, Action::ChooseDown, -1},  // a placeholder below
        {4, 10, 3, Action::ChooseUp, 1},
        {10, 12, 3, Action::ChooseUp, -1},   // top row of the second page
        {0, 5, 1, Action::ChooseRight, -1},  // one tile a page
        // Shapes of other cells: up and down go to the cell straight above
        // or below, the leftmost one of a row, and the large cell.
        {1, 10, 23, Action::ChooseDown, 4},
        {5, 10, 23, Action::ChooseUp, 2},
        {0, 10, 105, Action::ChooseDown, 3},
        {4, 10, 105, Action::ChooseUp, 0},
        {1, 10, 105, Action::ChooseDown, 2},
        {2, 10, 105, Action::ChooseDown, 5},
        {0, 10, 105, Action::ChooseRight, 1},
        {0, 10, 107, Action::ChooseDown, 4},
        {3, 10, 107, Action::ChooseUp, 2},
        {7, 10, 107, Action::ChooseUp, 3},
        {10, 20, 4, Action::ChooseUp, 6},
        // Tab goes through every tile and round.
        {3, 10, 2, Action::ChooseNext, 4},
        {9, 10, 2, Action::ChooseNext, 0},
        {0, 10, 2, Action::ChoosePrevious, 9},
        {0, 1, 1, Action::ChooseNext, 0},
        {-1, 10, 2, Action::ChooseNext, -1},
        {0, 0, 2, Action::ChooseNext, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridKeyboard::moveTarget(c.index, c.count, c.dim, c.move), c.want)
            << c.index << " of " << c.count << " on " << c.dim << "x" << c.dim << " move " << int(c.move);
    }
}

// Each key against a window of ten cameras: the grid, the page, the tile
// chosen and the one in full screen afterwards. A grid key is a choice of
// the view mode: shown in its selector and stored.
TEST(GridKeyboard, KeysAgainstTheWindow) {
    struct Case {
        const char* name;
        int dim, start;
        int key;
        Qt::KeyboardModifiers modifiers;
        int dim2, page, chosen, fullscreen;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {"1", 2, 1, Qt::Key_1, none, 1, 1, 1, -1},
        {"9 on the keypad", 2, 5, Qt::Key_9, Qt::KeypadModifier, 3, 0, 5, -1},
        {"4", 3, 5, Qt::Key_4, none, 2, 1, 5, -1},
        {"Ctrl+4 is no grid key", 3, 5, Qt::Key_4, Qt::ControlModifier, 3, 0, 5, -1},
        {"Page Down: the next page's first tile", 2, 1, Qt::Key_PageDown, none, 2, 1, 4, -1},
        {"Page Up on the first page", 2, 1, Qt::Key_PageUp, none, 2, 0, 1, -1},
        {"Page Up", 2, 9, Qt::Key_PageUp, none, 2, 1, 4, -1},
        {"Page Down on the last page", 2, 9, Qt::Key_PageDown, none, 2, 2, 9, -1},
        {"Right", 2, 1, Qt::Key_Right, none, 2, 0, 2, -1},
        {"Down", 2, 1, Qt::Key_Down, none, 2, 0, 3, -1},
        {"Up on the top row", 3, 1, Qt::Key_Up, none, 3, 0, 1, -1},
        {"Left on the page's first tile", 2, 4, Qt::Key_Left, none, 2, 1, 4, -1},
        {"Tab onto the next page", 2, 3, Qt::Key_Tab, none, 2, 1, 4, -1},
        {"Shift+Tab round to the last", 2, 0, Qt::Key_Backtab, Qt::ShiftModifier, 2, 2, 9, -1},
        {"Enter", 2, 2, Qt::Key_Return, none, 1, 2, 2, 2},
        {"F", 3, 5, Qt::Key_F, none, 1, 5, 5, 5},
        {"Escape without full screen", 2, 1, Qt::Key_Escape, none, 2, 0, 1, -1},
        {"G: 3x3 steps to 2x3", 3, 5, Qt::Key_G, none, 23, 0, 5, -1},
        {"G: 2x3 steps to 4x4", 23, 9, Qt::Key_G, none, 4, 0, 9, -1},
        {"G: 1+7 steps round to one", 107, 1, Qt::Key_G, none, 1, 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysFixture f(10, c.dim);
        f.ui->cameraPage()->choose(f.tile(c.start));
        f.tile(c.start)->setFocus();
        ASSERT_EQ(f.chosen(), c.start);
        KeysFixture::press(c.key, c.modifiers);
        EXPECT_EQ(f.ui->gridDim(), c.dim2);
        EXPECT_EQ(f.ui->cameraPage()->currentPage(), c.page);
        EXPECT_EQ(f.chosen(), c.chosen);
        EXPECT_EQ(f.fullscreen(), c.fullscreen);
        EXPECT_TRUE(f.focusIn(f.tile(c.chosen)));
        if (c.fullscreen < 0) {
            EXPECT_EQ(StoredSettings::kPageMode.value(), c.dim2);
            EXPECT_EQ(f.ui->viewModeWidget()->currentIndex(), MainWindowUI::shapeIndex(c.dim2));
            EXPECT_EQ(f.ui->cameraPage()->navigateBar()->currentPage(), c.page + 1);
        }
    }
}

// In full screen the grid stays as it is underneath; the keys act on the
// tile alone (and on the health figures), and Escape or F bring the grid
// back with the tile chosen.
TEST(GridKeyboard, FullScreenKeepsTheGridKeysAway) {
    KeysFixture f(6, 2);
    f.ui->cameraPage()->choose(f.tile(2));
    KeysFixture::press(Qt::Key_Return);
    ASSERT_EQ(f.fullscreen(), 2);
    EXPECT_TRUE(f.ui->keyboard()->focusFrame()->isHidden());
    for (int key : {Qt::Key_4, Qt::Key_9, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Right, Qt::Key_Tab}) {
        SCOPED_TRACE(key);
        KeysFixture::press(key);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.fullscreen(), 2);
        EXPECT_EQ(f.ui->gridDim(), 1);
        EXPECT_EQ(f.ui->cameraPage()->currentPage(), 2);
        EXPECT_EQ(StoredSettings::kPageMode.value(), 2);
    }
    // The health figures are every tile's: their key works here too.
    QSignalSpy health(f.ui->keyboard(), &GridKeyboard::healthOverlayRequested);
    KeysFixture::press(Qt::Key_H);
    EXPECT_EQ(health.count(), 1);
    KeysFixture::press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.fullscreen(), -1);
    EXPECT_EQ(f.ui->gridDim(), 2);
    EXPECT_EQ(f.chosen(), 2);
    EXPECT_FALSE(f.ui->keyboard()->focusFrame()->isHidden());
    KeysFixture::press(Qt::Key_F);
    EXPECT_EQ(f.fullscreen(), 2);
    KeysFixture::press(Qt::Key_F);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.fullscreen(), -1);
    EXPECT_EQ(f.ui->gridDim(), 2);
}

// Screenshot, recording, sound and zoom go to the chosen tile and to no
// other; a key sent to a tile that is not chosen (the focus landed there)
// reaches nothing, and the focus goes back to the chosen tile.
TEST(GridKeyboard, TileKeysReachOnlyTheChosenTile) {
    KeysFixture f(4, 2);
    f.playing(1);
    f.playing(2);
    CameraTile* other = f.tile(1);
    CameraTile* chosen = f.tile(2);
    f.ui->cameraPage()->choose(chosen);
    chosen->setFocus();
    QSignalSpy otherShots(other, &CameraTile::screenshotSaved);
    QSignalSpy chosenShots(chosen, &CameraTile::screenshotSaved);
    MessageCapture log;

    KeysFixture::press(Qt::Key_S);
    KeysFixture::press(Qt::Key_R);
    KeysFixture::press(Qt::Key_M);
    KeysFixture::press(Qt::Key_Plus, Qt::ShiftModifier);
    KeysFixture::press(Qt::Key_Equal);
    KeysFixture::press(Qt::Key_Minus);
    QCoreApplication::processEvents();
    EXPECT_EQ(chosenShots.count(), 1);
    EXPECT_TRUE(chosen->isRecording());
    EXPECT_TRUE(log.contains(QStringLiteral("camera 7002: to play audio")));
    EXPECT_EQ(chosen->ui()->surface()->zoomLevel(), 1);
    EXPECT_EQ(otherShots.count(), 0);
    EXPECT_FALSE(other->isRecording());
    EXPECT_FALSE(log.contains(QStringLiteral("camera 7001:")));
    EXPECT_EQ(other->ui()->surface()->zoomLevel(), 0);

    // The focus in the other tile, put there by the program, not a click.
    other->setFocus();
    ASSERT_TRUE(f.focusIn(other));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_F11);
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.fullscreen(), -1);
    EXPECT_TRUE(f.focusIn(chosen));
    other->setFocus();
    KeysFixture::press(Qt::Key_Return);
    EXPECT_EQ(f.fullscreen(), 2);
}

// The grid laid out again around a tile that stays on the page: its clip
// runs on and its camera is never told to stop decoding (which a hidden
// tile is, and which ends its clip).
TEST(GridKeyboard, ATileThatStaysOnThePageKeepsRecordingAndDecoding) {
    struct Case {
        const char* name;
        int cameras;
        std::function<void(KeysFixture&)> change;
        int dim, chosenAt;  // the grid afterwards and where the recording tile is
    };
    const Case cases[] = {
        {"Enter then Escape", 6,
         [](KeysFixture&) {
             KeysFixture::press(Qt::Key_Return);
             QCoreApplication::processEvents();
             KeysFixture::press(Qt::Key_Escape);
         },
         2, 1},
        {"4 on the 4-grid", 6, [](KeysFixture&) { KeysFixture::press(Qt::Key_4); }, 2, 1},
        {"another camera added by a refresh", 3,
         [](KeysFixture& f) { f.ui->onCameraAdded(f.cams.add(QStringLiteral("7100"))); }, 2, 1},
        {"another camera removed by a refresh", 6,
         [](KeysFixture& f) { f.ui->onCameraRemoved(f.ui->cameraPage()->clientOf(f.tile(0))); }, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysFixture f(c.cameras, 2);
        f.playing(1);
        CameraTile* tile = f.tile(1);
        tile->setSnapshotDirectory(f.env.dir.file(QStringLiteral("Desktop")));
        KeysFixture::press(Qt::Key_Right);
        ASSERT_EQ(f.ui->keyboard()->chosenTile(), tile);
        KeysFixture::press(Qt::Key_R);
        ASSERT_TRUE(tile->isRecording());
        MessageCapture log;

        c.change(f);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.ui->gridDim(), c.dim);
        EXPECT_EQ(f.fullscreen(), -1);
        EXPECT_EQ(f.indexOf(tile), c.chosenAt);
        EXPECT_TRUE(f.ui->cameraPage()->shownItems().contains(tile));
        EXPECT_TRUE(tile->isVisible());
        EXPECT_TRUE(tile->isRecording()) << "the clip ended";
        EXPECT_TRUE(tile->ui()->isRecordingShown());
        EXPECT_FALSE(log.contains(QStringLiteral("camera 7001: clip ends")));
        EXPECT_TRUE(fakeOf(f.ui->cameraPage(), tile)->showsVideo()) << "the camera was told to stop decoding";
        // R once more ends the clip that ran all along.
        KeysFixture::press(Qt::Key_R);
        EXPECT_FALSE(tile->isRecording());
        EXPECT_TRUE(log.contains(QStringLiteral("camera 7001: clip ends (stopped by the user)")));
    }
}

// A held key comes as its press, then releases and presses marked as
// repeats: what switches is switched once, a choice moves on with each.
TEST(GridKeyboard, AHeldKeySwitchesOnceAndMovesOnEachRepeat) {
    KeysFixture f(4, 2);
    f.playing(2);
    const auto hold = [&](int key, int repeats) {
        const auto send = [&](QEvent::Type type, bool repeat) {
            QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
            QWidget* to = QApplication::focusWidget();
            QApplication::sendEvent(to ? to : &f.window, &e);
        };
        send(QEvent::KeyPress, false);
        for (int i = 0; i < repeats; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        send(QEvent::KeyRelease, false);
        QCoreApplication::processEvents();
    };

    f.ui->cameraPage()->choose(f.tile(0));
    f.tile(0)->setFocus();
    hold(Qt::Key_Tab, 2);
    EXPECT_EQ(f.chosen(), 3);

    CameraTile* chosen = f.tile(2);
    f.ui->cameraPage()->choose(chosen);
    chosen->setFocus();
    QSignalSpy shots(chosen, &CameraTile::screenshotSaved);
    QSignalSpy health(f.ui->keyboard(), &GridKeyboard::healthOverlayRequested);
    MessageCapture log;
    hold(Qt::Key_S, 3);
    hold(Qt::Key_R, 3);
    hold(Qt::Key_M, 3);
    hold(Qt::Key_H, 3);
    hold(Qt::Key_Return, 3);
    EXPECT_EQ(shots.count(), 1);
    EXPECT_TRUE(chosen->isRecording());
    EXPECT_EQ(log.count(QStringLiteral("camera 7002: to play audio")), 1);
    EXPECT_EQ(health.count(), 1);
    EXPECT_EQ(f.fullscreen(), 2);
}

// In zoom mode the surface under the pointer grabs the keyboard, in any
// tile: Alt (which turns its cursor) still reaches it, its other keys are dropped unless they
// are the grid's, which act on the chosen tile.
TEST(GridKeyboard, ZoomModeGrabKeepsAltForTheSurfaceOnly) {
    KeysFixture f(4, 2);
    f.playing(1);
    f.playing(2);
    f.ui->cameraPage()->choose(f.tile(2));
    f.tile(2)->setFocus();
    VideoSurface* surface = f.tile(1)->ui()->surface();
    VideoSurface::setZoomMode(true);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(surface, &enter);
    ASSERT_EQ(QWidget::keyboardGrabber(), surface);
    KeySpy heard;
    surface->installEventFilter(&heard);

    KeysFixture::press(Qt::Key_Alt);
    KeysFixture::press(Qt::Key_F11);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.keys, QList<int>{Qt::Key_Alt});
    EXPECT_EQ(f.fullscreen(), -1);
    KeysFixture::press(Qt::Key_F);
    EXPECT_EQ(f.fullscreen(), 2);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(surface, &leave);
    VideoSurface::setZoomMode(false);
}

// A click chooses its tile; the frame is around the chosen tile only, goes
// with the page and hides in full screen.
TEST(GridKeyboard, FrameFollowsTheChoiceAClickAndThePage) {
    KeysFixture f(6, 2);
    QWidget* frame = f.ui->keyboard()->focusFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(f.chosen(), 0);
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(frame->geometry(), f.frameWanted(f.tile(0)));
    // Only a tile the user chose has its camera decode first: the ring's
    // starting place is no choice.
    const auto told = [&f] {
        std::vector<int> chosen;
        for (int i = 0; i < 6; ++i)
            if (f.tile(i)->isChosen()) chosen.push_back(i);
        return chosen;
    };
    EXPECT_EQ(told(), std::vector<int>{});

    // On whatever part of the tile is under the pointer.
    QWidget* under = f.tile(3)->childAt(40, 40);
    QTest::mouseClick(under ? under : f.tile(3), Qt::LeftButton, Qt::NoModifier,
                      under ? under->mapFrom(f.tile(3), QPoint(40, 40)) : QPoint(40, 40));
    EXPECT_EQ(f.chosen(), 3);
    EXPECT_EQ(frame->geometry(), f.frameWanted(f.tile(3)));
    EXPECT_EQ(told(), std::vector<int>{3});
    // The ring lies in the gap: the tile's own pixels are not the frame's.
    EXPECT_FALSE(frame->mask().intersects(QRect(frame->mapFromParent(f.tile(3)->pos()), f.tile(3)->size())));
    EXPECT_TRUE(frame->mask().contains(QPoint(1, 1)));

    KeysFixture::press(Qt::Key_PageDown);
    EXPECT_EQ(f.chosen(), 4);
    EXPECT_EQ(frame->geometry(), f.frameWanted(f.tile(4)));
    EXPECT_EQ(told(), std::vector<int>{4});
    f.window.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->geometry(), f.frameWanted(f.tile(4)));
    KeysFixture::press(Qt::Key_F);
    EXPECT_TRUE(frame->isHidden());
    KeysFixture::press(Qt::Key_Escape);
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(frame->geometry(), f.frameWanted(f.tile(4)));
    EXPECT_EQ(f.window.findChildren<TileFocusFrame*>().size(), 1);
}

// The whole ring shows around the chosen tile wherever it stands, at the
// grid's edges as well (a single tile of a wide window reaches nearly to
// both sides).
TEST(GridKeyboard, TheWholeFrameShowsAtTheGridsEdges) {
    for (int dim = 1; dim <= 3; ++dim) {
        KeysFixture f(9, dim);
        QCoreApplication::processEvents();
        for (int i = 0; i < dim * dim; ++i) {
            SCOPED_TRACE(QStringLiteral("%1 a side, tile %2").arg(dim).arg(i).toStdString());
            f.ui->cameraPage()->choose(f.tile(i));
            QWidget* frame = f.ui->keyboard()->focusFrame();
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->geometry(), f.frameWanted(f.tile(i)));
            EXPECT_TRUE(frame->parentWidget()->rect().contains(frame->geometry()))
                << frame->geometry().left() << "," << frame->geometry().top() << " " << frame->width() << "x"
                << frame->height() << " in " << frame->parentWidget()->width() << "x"
                << frame->parentWidget()->height();
        }
    }
}

// The digits of a pin code go into the chosen tile's field, not to the
// grid; a tile that asks for its code while not chosen does not take them.
TEST(GridKeyboard, PinDigitsAreTypedNotTakenAsGridKeys) {
    KeysFixture f(4, 2);
    f.asksPin(1);
    f.ui->cameraPage()->choose(f.tile(0));
    f.tile(0)->setFocus();
    KeysFixture::press(Qt::Key_Right);
    ASSERT_EQ(f.chosen(), 1);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    ASSERT_TRUE(f.focusIn(f.tile(1)));
    for (const char* digit : {"9", "1", "4", "1"}) QTest::keyClicks(static_cast<QWidget*>(nullptr), digit);
    EXPECT_EQ(f.ui->gridDim(), 2);
    EXPECT_EQ(StoredSettings::kPageMode.value(), 2);
    EXPECT_EQ(f.tile(1)->tileState(), TileState::AuthingPin);  // the code was sent

    // Another tile asks while the third is chosen: its field does not keep
    // the focus, and a digit typed then is the grid's.
    f.ui->cameraPage()->choose(f.tile(2));
    f.tile(2)->setFocus();
    f.asksPin(3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.focusIn(f.tile(2)));
    KeysFixture::press(Qt::Key_9);
    EXPECT_EQ(f.ui->gridDim(), 3);
    for (QLineEdit* field : f.tile(3)->findChildren<QLineEdit*>()) EXPECT_TRUE(field->text().isEmpty());

    // Chosen by the keyboard, the tile that asks gets the digits in its
    // field; arrows there are the field's, Tab leaves it for the next tile.
    f.ui->viewModeWidget()->setCurrentIndex(1);
    f.ui->onViewModeChanged(1);
    KeysFixture::press(Qt::Key_Right);
    ASSERT_EQ(f.chosen(), 3);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    KeysFixture::press(Qt::Key_Left);
    EXPECT_EQ(f.chosen(), 3);
    KeysFixture::press(Qt::Key_Tab);
    EXPECT_EQ(f.chosen(), 0);
    EXPECT_TRUE(f.focusIn(f.tile(0)));
}

// The camera page takes the keys as soon as it shows, whether the sign-in
// page (whose browser had the focus) came before it or the cached account
// signed in at the start.
TEST(GridKeyboard, TheKeysActOnTheGridAsSoonAsTheCameraPageShows) {
    for (const bool signInPage : {true, false}) {
        SCOPED_TRACE(signInPage ? "after the sign-in page" : "from the cached account");
        WindowTestEnv env;
        TestCameras cams;
        for (int i = 0; i < 6; ++i) cams.add(QString::number(7000 + i));
        QWidget window;
        auto* ui = new MainWindowUI(&window);
        window.resize(1200, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        if (signInPage) {
            ui->setStatus(MainWindowUI::LoginView);
            ASSERT_TRUE(waitFor([&] { return ui->loginView() != nullptr; }, 2000));
            ui->loginView()->setFocus();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus && (focus == ui->loginView() || ui->loginView()->isAncestorOf(focus)));
        }
        ui->setStatus(MainWindowUI::LoggingIn);
        ui->setStatus(MainWindowUI::LoadingDevices);
        ui->setRoomList(RoomList(), QStringLiteral("1620000001"));
        ui->onDeviceListLoaded(cams.list());
        QCoreApplication::processEvents();

        KeysFixture::press(Qt::Key_4);
        EXPECT_EQ(ui->gridDim(), 2);
        KeysFixture::press(Qt::Key_Right);
        ASSERT_EQ(ui->cameraPage()->roomTiles().size(), 6);
        EXPECT_EQ(ui->keyboard()->chosenTile(), ui->cameraPage()->roomTiles().at(1));
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == ui->cameraPage()->roomTiles().at(1) ||
                              ui->cameraPage()->roomTiles().at(1)->isAncestorOf(focus)));
        QApplication::setActiveWindow(nullptr);
    }
}

// A text field of the window outside the tiles keeps its keys; away from the
// camera page (the sign-in page) no key is the grid's.
TEST(GridKeyboard, TextFieldsAndOtherPagesKeepTheirKeys) {
    {
        KeysFixture f(4, 2);
        auto* search = new QLineEdit(f.ui->hasDevicePage());
        search->show();
        search->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), search);
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("91s"));
        KeysFixture::press(Qt::Key_PageDown);
        EXPECT_EQ(search->text(), QStringLiteral("91s"));
        EXPECT_EQ(f.ui->gridDim(), 2);
        EXPECT_EQ(f.ui->cameraPage()->currentPage(), 0);
    }
    WindowTestEnv env;
    QWidget window;
    auto* ui = new MainWindowUI(&window);
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ui->setStatus(MainWindowUI::LoginView);
    ASSERT_TRUE(waitFor([&] { return ui->loginView() != nullptr; }, 2000));
    ui->loginView()->setFocus();
    for (int key : {Qt::Key_4, Qt::Key_9, Qt::Key_F1, Qt::Key_Tab}) {
        KeysFixture::press(key);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(StoredSettings::kPageMode.value(), 0);  // never chosen
    EXPECT_EQ(ui->shortcutsSheet(), nullptr);
    // Nor on the page that says there is no camera.
    ui->setStatus(MainWindowUI::NoDevice);
    window.setFocus();
    for (int key : {Qt::Key_4, Qt::Key_F1}) KeysFixture::press(key);
    EXPECT_EQ(StoredSettings::kPageMode.value(), 0);
    EXPECT_EQ(ui->shortcutsSheet(), nullptr);
    QApplication::setActiveWindow(nullptr);
}
