// Layouts saved by name: kept per account as one JSON text, shown again
// with each camera in its cell, an empty cell where a camera went, and no
// layouts (with one log line) from a text of another format.
#include "app/window/saved_layouts.h"
#include "app/tile/camera_tile.h"
#include "app/window/camera_page.h"
#include "app/window/main_window_ui.h"
#include "app/window/view_mode_list_widget.h"
#include "app/window/view_mode_widget.h"
#include "controls/m_navigate_bar.h"
#include "support/message_capture.h"
#include "test_cameras.h"
#include "utils/app_info_store.h"
#include "utils/stored_settings.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("1620000007");

struct LayoutFixture {
    explicit LayoutFixture(const QList<AbstractCameraSession*>& cameras) {
        ui = new MainWindowUI(&window);
        window.show();
        window.resize(1200, 800);
        ui->setStatus(MainWindowUI::LoadingDevices);
        ui->setRoomList(RoomList(), kUser);
        ui->onDeviceListLoaded(cameras);
    }
    QStringList cells() const { return ui->cameraPage()->cellDids(); }
    QWidget window;
    MainWindowUI* ui = nullptr;
};

}  // namespace

// Save, rename, delete and restore: the cells come back as saved (the first
// camera in the large cell), whatever the grid and page shown meanwhile.
TEST(SavedLayouts, SaveRenameDeleteAndRestore) {
    WindowTestEnv env;
    TestCameras cams;
    for (int i = 0; i < 7; ++i) cams.add(QStringLiteral("c%1").arg(i));
    LayoutFixture f(cams.list());
    f.ui->chooseGrid(int(GridGeometry::GridShape::OnePlusFive));
    const QStringList saved = f.cells();
    ASSERT_EQ(saved.size(), 6);
    EXPECT_EQ(saved.first(), QStringLiteral("c0"));
    ASSERT_TRUE(f.ui->saveLayoutAs(QStringLiteral("Front")));
    EXPECT_FALSE(f.ui->saveLayoutAs(QStringLiteral("  ")));

    f.ui->chooseGrid(2);
    f.ui->cameraPage()->turnPage(true);
    ASSERT_TRUE(f.ui->saveLayoutAs(QStringLiteral("Back")));
    const QStringList back = f.cells();
    EXPECT_EQ(back, (QStringList{QStringLiteral("c4"), QStringLiteral("c5"), QStringLiteral("c6"), QString()}));
    EXPECT_EQ(f.ui->savedLayoutNames(), (QStringList{QStringLiteral("Front"), QStringLiteral("Back")}));

    EXPECT_FALSE(f.ui->renameLayout(QStringLiteral("Front"), QStringLiteral("Back")));
    EXPECT_FALSE(f.ui->renameLayout(QStringLiteral("None"), QStringLiteral("Side")));
    EXPECT_TRUE(f.ui->renameLayout(QStringLiteral("Front"), QStringLiteral("Door")));
    EXPECT_EQ(f.ui->savedLayoutNames(), (QStringList{QStringLiteral("Door"), QStringLiteral("Back")}));

    f.ui->chooseGrid(3);
    ASSERT_TRUE(f.ui->restoreLayout(QStringLiteral("Door")));
    EXPECT_EQ(f.ui->gridDim(), int(GridGeometry::GridShape::OnePlusFive));
    EXPECT_EQ(f.cells(), saved);
    EXPECT_EQ(f.ui->viewModeWidget()->currentIndex(), MainWindowUI::shapeIndex(f.ui->gridDim()));
    ASSERT_TRUE(f.ui->restoreLayout(QStringLiteral("Back")));
    EXPECT_EQ(f.cells(), back);
    EXPECT_EQ(f.ui->cameraPage()->navigateBar()->pageCount(), 1);

    EXPECT_TRUE(f.ui->deleteLayout(QStringLiteral("Back")));
    EXPECT_FALSE(f.ui->deleteLayout(QStringLiteral("Back")));
    EXPECT_FALSE(f.ui->restoreLayout(QStringLiteral("Back")));
    EXPECT_EQ(f.ui->savedLayoutNames(), QStringList{QStringLiteral("Door")});
    // Kept per account.
    EXPECT_EQ(SavedLayouts(kUser).all().size(), 1);
    EXPECT_TRUE(SavedLayouts(QStringLiteral("1620000008")).all().isEmpty());

    // Choosing a grid leaves the layout for the room's cameras in order, on
    // the page of the camera chosen.
    f.ui->chooseGrid(2);
    EXPECT_FALSE(f.ui->cameraPage()->showsLayout());
    EXPECT_EQ(f.ui->cameraPage()->navigateBar()->pageCount(), 2);
    EXPECT_EQ(f.cells(), back);
}

// A saved cell can be empty; a camera no longer in the account, or one that
// goes while the layout shows, leaves its cell empty and the others where
// they were.
TEST(SavedLayouts, AGoneCameraLeavesItsCellEmpty) {
    WindowTestEnv env;
    TestCameras cams;
    for (int i = 0; i < 4; ++i) cams.add(QStringLiteral("d%1").arg(i));
    StoredSettings::kSavedLayouts.setValue(
        SavedLayouts::serialize({{QStringLiteral("Yard"),
                                  2,
                                  {QStringLiteral("d2"), QStringLiteral("gone"), QString(), QStringLiteral("d0")}}}),
        kUser);
    LayoutFixture f(cams.list());
    ASSERT_TRUE(f.ui->restoreLayout(QStringLiteral("Yard")));
    EXPECT_EQ(f.cells(), (QStringList{QStringLiteral("d2"), QString(), QString(), QStringLiteral("d0")}));

    f.ui->onCameraRemoved(cams.list().at(2));
    EXPECT_TRUE(f.ui->cameraPage()->showsLayout());
    EXPECT_EQ(f.cells(), (QStringList{QString(), QString(), QString(), QStringLiteral("d0")}));
    int empty = 0;
    for (QWidget* w : f.ui->cameraPage()->shownItems()) {
        empty += w->objectName() == QLatin1String("empty_camera");
        EXPECT_FALSE(w->isHidden());
    }
    EXPECT_EQ(empty, 3);
}

// Broken text, an older format or a layout of no known shape: no layouts
// and one log line; the next save replaces the text.
TEST(SavedLayouts, UnreadableStoredTextIsNoLayoutsAndOneLogLine) {
    const QString texts[] = {
        QStringLiteral("{\"version\":1,\"layouts\":[{\"name\":\"A\",\"shape\":2,"),
        QStringLiteral("[{\"name\":\"A\",\"shape\":2,\"cells\":[]}]"),
        QStringLiteral("{\"version\":0,\"layouts\":[]}"),
        QStringLiteral("{\"version\":1,\"layouts\":[{\"name\":\"A\",\"shape\":5,\"cells\":[]}]}"),
        QStringLiteral("{\"version\":1,\"layouts\":[{\"name\":\"\",\"shape\":2,\"cells\":[]}]}"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        WindowTestEnv env;
        StoredSettings::kSavedLayouts.setValue(text, kUser);
        MessageCapture messages;
        SavedLayouts layouts(kUser);
        EXPECT_TRUE(layouts.all().isEmpty());
        EXPECT_EQ(messages.count(QStringLiteral("saved layouts: the stored text is not readable")), 1);
        ASSERT_TRUE(layouts.save({QStringLiteral("B"), 3, {}}));
        const SavedLayouts again(kUser);
        ASSERT_EQ(again.all().size(), 1);
        EXPECT_EQ(again.all().first().cells.size(), 9);
    }
    WindowTestEnv env;
    MessageCapture messages;
    EXPECT_TRUE(SavedLayouts(kUser).all().isEmpty());
    EXPECT_EQ(messages.count(QStringLiteral("saved layouts")), 0);
}

// The layout menu lists "Save layout as…" and the layouts saved, after
// every change; a click on one shows it.
TEST(SavedLayouts, TheLayoutMenuListsThemAndAClickShowsOne) {
    WindowTestEnv env;
    TestCameras cams;
    for (int i = 0; i < 3; ++i) cams.add(QStringLiteral("m%1").arg(i));
    LayoutFixture f(cams.list());
    ViewModeListWidget* list = f.ui->viewModeWidget()->listWidget();
    const int shapes = int(GridGeometry::allShapes().size());
    const auto entries = [&] {
        QStringList names;
        for (int i = shapes; i < list->count(); ++i)
            names << (ViewModeListWidget::isSaveEntry(list->item(i)) ? QStringLiteral("+")
                                                                     : ViewModeListWidget::layoutName(list->item(i)));
        return names;
    };
    EXPECT_EQ(entries(), QStringList{QStringLiteral("+")});
    f.ui->chooseGrid(int(GridGeometry::GridShape::OnePlusSeven));
    ASSERT_TRUE(f.ui->saveLayoutAs(QStringLiteral("All")));
    f.ui->chooseGrid(1);
    ASSERT_TRUE(f.ui->saveLayoutAs(QStringLiteral("One")));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("+"), QStringLiteral("All"), QStringLiteral("One")}));
    f.ui->renameLayout(QStringLiteral("One"), QStringLiteral("Single"));
    f.ui->deleteLayout(QStringLiteral("All"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("+"), QStringLiteral("Single")}));
    EXPECT_EQ(list->height(), list->count() * 32 + (list->isBubble() ? 22 : 9));

    f.ui->chooseGrid(2);
    emit list->itemClicked(list->item(shapes + 1));
    EXPECT_TRUE(f.ui->cameraPage()->showsLayout());
    EXPECT_EQ(f.ui->gridDim(), 1);
    EXPECT_EQ(f.ui->cameraPage()->cellDids(), QStringList{QStringLiteral("m0")});
}
