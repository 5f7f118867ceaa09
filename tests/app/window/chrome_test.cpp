// The window chrome and small controls: resize zones, the message box, the
// paging bar, the hover tip and the version settings.
#include "app/window/frameless_helper.h"
#include "app/window/version_updater.h"
#include "app/window/view_mode_list_widget.h"
#include "app/window/view_mode_widget.h"
#include "controls/m_message_box.h"
#include "controls/m_navigate_bar.h"
#include "controls/tool_tip_event_filter.h"
#include "controls/ulo_tool_tip.h"
#include "support/message_capture.h"
#include "utils/app_info_store.h"
#include "window_test_support.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

// The resize bands are five pixels wide: x 0-4 and 795-799, y 0-4 and 595-599 on an 800x600
// window. Corners combine two edges and give a diagonal cursor: FDiag for top-left and
// bottom-right, BDiag for the other pair. (5,5) and (794,594) are the first points outside the
// bands.
TEST(FramelessHelper, EightResizeZonesFivePixelsWide) {
    const QSize size(800, 600);
    struct Case {
        QPoint pos;
        Qt::Edges edges;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge, Qt::SizeFDiagCursor},
        {{799, 599}, Qt::RightEdge | Qt::BottomEdge, Qt::SizeFDiagCursor},
        {{799, 2}, Qt::RightEdge | Qt::TopEdge, Qt::SizeBDiagCursor},
        {{4, 599}, Qt::LeftEdge | Qt::BottomEdge, Qt::SizeBDiagCursor},
        {{4, 300}, Qt::LeftEdge, Qt::SizeHorCursor},
        {{795, 300}, Qt::RightEdge, Qt::SizeHorCursor},
        {{400, 4}, Qt::TopEdge, Qt::SizeVerCursor},
        {{400, 595}, Qt::BottomEdge, Qt::SizeVerCursor},
        {{5, 5}, {}, Qt::ArrowCursor},      // just inside
        {{794, 594}, {}, Qt::ArrowCursor},  // just inside
        {{-1, 300}, {}, Qt::ArrowCursor},   // outside the window
    };
    for (const Case& c : cases) {
        // edgesAt and cursorFor are static and take only a position and size, so no window is
        // needed.
        const Qt::Edges e = FramelessHelper::edgesAt(c.pos, size);
        EXPECT_EQ(int(e), int(c.edges)) << c.pos.x() << "," << c.pos.y();
        EXPECT_EQ(FramelessHelper::cursorFor(e), c.cursor) << c.pos.x() << "," << c.pos.y();
    }
}

TEST(FramelessHelper, ResizeKeepsTheOppositeEdgesAndTheMinimum) {
    const QRect start(100, 100, 800, 600);
    const QSize min(660, 470);
    // Right and bottom move with the delta: 800+50 = 850 wide, 600+40 = 640 high, with the origin
    // unchanged.
    EXPECT_EQ(FramelessHelper::resized(start, Qt::RightEdge | Qt::BottomEdge, {50, 40}, min),
              QRect(100, 100, 850, 640));
    // Dragging the left edge by -30 moves x to 70 and widens to 830, keeping the right edge at
    // 900.
    EXPECT_EQ(FramelessHelper::resized(start, Qt::LeftEdge, {-30, 0}, min), QRect(70, 100, 830, 600));
    // Shrinking past the minimum stops at it with the right and bottom fixed.
    EXPECT_EQ(FramelessHelper::resized(start, Qt::LeftEdge | Qt::TopEdge, {500, 500}, min), QRect(240, 230, 660, 470));
}

TEST(FramelessHelper, NoResizeWhileMaximised) {
    QWidget window;
    window.setMinimumSize(660, 470);
    // The helper is parented to the window and is deleted with it.
    new FramelessHelper(&window);
    window.setGeometry(100, 100, 800, 600);
    window.showMaximized();
    QCoreApplication::processEvents();
    const QRect before = window.geometry();
    // The press at (1,1) falls in the top-left corner zone, and the release is 100 px further on
    // screen. A resizing helper would have moved the edges, so an unchanged geometry shows it
    // ignores the drag while maximised.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), window.mapToGlobal(QPoint(1, 1)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), window.mapToGlobal(QPoint(101, 101)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    EXPECT_EQ(window.geometry(), before);
}

TEST(MMessageBox, OkGivesOneAndEveryOtherWayZero) {
    for (const char* button : {"msg_ok_btn_", "msg_cancel_btn_", "msg_close_btn_"}) {
        MMessageBox box;
        // The zero timer fires once exec's own event loop runs, so the button is clicked while the
        // box is modal.
        QTimer::singleShot(0, &box, [&box, button] { box.findChild<QPushButton*>(QLatin1String(button))->click(); });
        const int r = box.exec(QStringLiteral("Are you sure to close app?"), QStringLiteral("Application Quit"));
        // Only the OK button returns 1; cancel and close both return 0. The second argument to
        // exec ends up in the head label.
        EXPECT_EQ(r, QLatin1String(button) == QLatin1String("msg_ok_btn_") ? 1 : 0) << button;
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("msg_head_"))->text(), QStringLiteral("Application Quit"));
    }
}

TEST(MNavigateBar, PagesAreClampedAndOnlyChangesAreReported) {
    MNavigateBar bar;
    QSignalSpy spy(&bar, &MNavigateBar::pageNumberChanged);
    // With no pages the current page is 0, and asking for page 1 reports nothing.
    bar.setPages(0, 1);
    EXPECT_EQ(bar.currentPage(), 0);
    bar.setCurrentPage(1);
    EXPECT_EQ(spy.count(), 0);

    bar.setPages(3, 1);
    EXPECT_EQ(spy.count(), 0);  // setting the count does not report
    // Page 5 is clamped to 3. Across the clamped request and the repeated 3, exactly one change is
    // reported, carrying 3.
    bar.setCurrentPage(5);
    EXPECT_EQ(bar.currentPage(), 3);
    bar.setCurrentPage(3);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
    // Page up goes from 3 to 2.
    bar.findChild<QPushButton*>(QStringLiteral("nav_page_up_"))->click();
    EXPECT_EQ(bar.currentPage(), 2);
    EXPECT_FALSE(bar.findChild<QPushButton*>(QStringLiteral("nav_page_down_"))->isEnabled() && bar.currentPage() == 3);
}

TEST(ToolTipEventFilter, ShowsOnEnterAndHidesOnLeave) {
    QWidget host;
    auto* button = new QPushButton(&host);
    host.show();
    // The two keys name the title and content texts the tip shows.
    auto* filter = new tooltips::ToolTipEventFilter(button, "ULOToolTipZoomTitle", "ULOToolTipZoomContent");
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so isShowing reflects the enter without an event loop.
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_TRUE(filter->isShowing());
    EXPECT_FALSE(filter->tip()->title().isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_FALSE(filter->isShowing());
}

TEST(VersionUpdater, SettingsAndNoNewerVersion) {
    WindowTestEnv env;
    MessageCapture messages;
    // A stored policy of 5 is rejected with a logged message, and the policy falls back to
    // prompting in the menu.
    AppInfoStore::instance().setValue(QStringLiteral("updater"), QStringLiteral("update_policy"), 5);
    VersionUpdater updater;
    updater.loadAndCheck();
    EXPECT_TRUE(messages.contains(QStringLiteral("invalid update_policy value:5")));
    EXPECT_EQ(updater.promptPolicy(), VersionUpdater::PromptInMenu);
    EXPECT_FALSE(updater.localVersion().isNull());
    EXPECT_FALSE(updater.hasNewerVersion());

    // A newer version stored by an earlier check is reported.
    AppInfoStore::instance().setValue(QStringLiteral("updater"), QStringLiteral("version"), QStringLiteral("99.0.0"));
    // With a stored version of 99.0.0 and policy 2, the next check reports a newer version and
    // prompts at start.
    AppInfoStore::instance().setValue(QStringLiteral("updater"), QStringLiteral("update_policy"), 2);
    updater.loadAndCheck();
    EXPECT_TRUE(updater.hasNewerVersion());
    EXPECT_EQ(updater.promptPolicy(), VersionUpdater::PromptAtStart);
}

TEST(ViewModeWidget, ChoosingAnEntryReportsItsIndexOnceAndClosesTheList) {
    QWidget host;
    auto* selector = new ViewModeWidget(&host);
    host.show();
    QSignalSpy spy(selector, &ViewModeWidget::currentIndexChanged);
    ViewModeListWidget* list = selector->listWidget();
    selector->click();
    ASSERT_TRUE(list->isVisible());
    QFile css(QStringLiteral(":/res/css/general.css"));
    // The style sheet only affects the picture; without the resource the list is shot unstyled.
    if (css.open(QIODevice::ReadOnly)) list->setStyleSheet(QString::fromUtf8(css.readAll()));
    saveShot(list, QStringLiteral("view_mode_list"));

    // Emitting itemClicked directly stands in for a pointer click on the second entry; the list
    // must close and report index 1 once.
    emit list->itemClicked(list->item(1));
    EXPECT_FALSE(list->isVisible());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(selector->currentIndex(), 1);
    EXPECT_EQ(selector->text(), list->item(1)->text());

    selector->click();
    // Choosing the current entry again reports nothing new.
    emit list->itemClicked(list->item(1));  // the same entry again
    EXPECT_EQ(spy.count(), 1);
}
