// Choosing a range to save on the timeline, offscreen: the handles move
// only over recorded time, nothing plays while choosing, Save hands over the
// range and Cancel leaves it.
#include "app/timeline/time_date_line_widget.h"
#include "app/timeline/time_line_tools_widget.h"
#include "app/timeline/time_line_widget.h"
#include "support/manual_ui_timer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The fixed day gives the 03/14 label that the range text expects.
const QDate kDay(2026, 3, 14);

// Local seconds on that day, so the cases below read as wall-clock times.
int at(int hour, int minute, int second = 0) {
    return int(QDateTime(kDay, QTime(hour, minute, second)).toSecsSinceEpoch());
}

// Length is a quint8, and the 240 s and 120 s recordings below each fit in one header.
RecordFileHeader rec(int start, quint8 length) {
    RecordFileHeader r;
    r.start = quint32(start);
    r.length = length;
    return r;
}

// The spies are declared after w, so the widget already exists when they connect.
struct Tools {
    TimeLineToolsWidget w;
    ManualUiTimer* timer = new ManualUiTimer;
    QSignalSpy selected{&w, &TimeLineToolsWidget::locationSelected};
    QSignalSpy saves{&w, &TimeLineToolsWidget::rangeSaveRequested};
    Tools() {
        // The manual timer is installed before anything that could start a delayed selection.
        w.timeLine()->setSelectionTimer(timer);
        w.resize(640, 90);
        w.show();
        // 10:00:00-10:04:00 recorded, a gap, then 10:06:00-10:08:00; the
        // scale at 1 s a pixel.
        w.updateFileHeaders({rec(at(10, 0), 240), rec(at(10, 6), 120)});
        w.timeLine()->setScale(1);
        // The cursor at 10:01 is where a new range starts.
        w.timeLine()->updateCurrentTimestamp(at(10, 1));
    }
    QPushButton* button(const char* name) { return w.findChild<QPushButton*>(QString::fromLatin1(name)); }
    void mouse(QEvent::Type type, int x, Qt::MouseButtons buttons) {
        TimeLineWidget* line = w.timeLine();
        const QPoint p(x, line->height() / 2);
        // Press and release report the left button as their cause, while a move reports no cause
        // and only the buttons being held.
        QMouseEvent e(type, p, line->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(line, &e);
    }
    // Two moves, halfway and then to the target, so the handle is dragged rather than clicked.
    void drag(int from, int to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // The pixel x of each range end on the scale, which is where a handle is grabbed.
    int startX() { return w.timeLine()->xOf(w.timeLine()->rangeChoice().start()); }
    int endX() { return w.timeLine()->xOf(w.timeLine()->rangeChoice().end()); }
};

}  // namespace

TEST(TimeRangeMode, TheButtonShowsHandlesAndTheRangeRow) {
    Tools t;
    // At the usual scale a minute is a few pixels: the range is zoomed into view.
    t.w.timeLine()->setScale(TimeLineWidget::kDefaultScale);
    t.button("btnSaveRange")->click();
    ASSERT_TRUE(t.w.isChoosingRange());
    const TimeRangeChoice& range = t.w.timeLine()->rangeChoice();
    EXPECT_EQ(range.start(), at(10, 1)) << "from the cursor's time";
    EXPECT_EQ(range.end(), at(10, 2)) << "a minute long";
    EXPECT_TRUE(t.w.findChild<QWidget*>(QStringLiteral("rangeRow"))->isVisible());
    EXPECT_FALSE(t.w.dateLine()->isVisible()) << "the range row takes the dates' place";
    // The label shows the day, both ends, and the duration as minutes:seconds.
    EXPECT_EQ(t.w.findChild<QLabel*>(QStringLiteral("labelRange"))->text(),
              QStringLiteral("03/14 10:01:00 - 10:02:00 (01:00)"));
    // Both handles are in view, far enough apart to take either.
    EXPECT_GE(t.startX(), 0);
    EXPECT_LT(t.endX(), t.w.timeLine()->width());
    EXPECT_GE(t.endX() - t.startX(), 4 * TimeLineWidget::kHandleGrip);

    // Cancel ends the mode, brings the dates back and emits no save.
    t.button("btnRangeCancel")->click();
    EXPECT_FALSE(t.w.isChoosingRange());
    EXPECT_TRUE(t.w.dateLine()->isVisible());
    EXPECT_TRUE(t.saves.isEmpty());
}

TEST(TimeRangeMode, HandlesFollowTheMouseOverRecordedTimeOnly) {
    struct Case {
        // Every case starts from the range 10:01..10:02. At +150 the end reaches 10:04:30, which
        // is 30 s past the first recording but 90 s before the second, so it snaps to 10:04. At
        // +250 it lands at 10:06:10, inside the second recording. A start dragged 200 s lands past
        // the end and stops at 10:01:59.
        bool start_handle;
        int seconds;  // how far the handle is dragged (1 px is 1 s)
        int start, end;
        const char* what;
    } cases[] = {
        {true, -30, at(10, 0, 30), at(10, 2), "start back 30 s"},
        {true, -120, at(10, 0), at(10, 2), "start before the recordings stops at their start"},
        {false, 90, at(10, 1), at(10, 3, 30), "end on 90 s"},
        {false, 150, at(10, 1), at(10, 4), "end into the gap, nearer the first recording: its end"},
        {false, 250, at(10, 1), at(10, 6, 10), "end over the gap into the next recording"},
        {true, 200, at(10, 1, 59), at(10, 2), "start over the end stops a second before it"},
    };
    for (const Case& c : cases) {
        Tools t;
        ASSERT_TRUE(t.w.beginRangeChoice());
        const int from = c.start_handle ? t.startX() : t.endX();
        t.drag(from, from + c.seconds);
        const TimeRangeChoice& range = t.w.timeLine()->rangeChoice();
        EXPECT_EQ(range.start(), c.start) << c.what;
        EXPECT_EQ(range.end(), c.end) << c.what;
        // Waits twice the selection delay, so any play request would have fired by now.
        t.timer->advance(TimeLineWidget::kSelectionDelayMs * 2);
        EXPECT_TRUE(t.selected.isEmpty()) << c.what << ": choosing plays nothing";
    }
}

TEST(TimeRangeMode, DraggingTheScaleMovesTheViewAndPlaysNothing) {
    Tools t;
    ASSERT_TRUE(t.w.beginRangeChoice());
    const int start = t.w.timeLine()->rangeChoice().start();
    const int before = t.w.timeLine()->position();
    const int x = (t.startX() + t.endX()) / 2;  // between the handles, away from both
    t.drag(x, x + 40);
    // 40 px to the right at 1 s a pixel moves the view 40 s back.
    EXPECT_EQ(t.w.timeLine()->position(), before - 40);
    EXPECT_EQ(t.w.timeLine()->rangeChoice().start(), start) << "the range stays where it was";
    // Frames of what plays do not pull the scale away while choosing.
    FrameInfo info;
    info.timestamp = quint32(at(10, 7));
    // A frame at 10:07, inside the second recording, arrives during the mode and is ignored.
    t.w.updateFrameInfo(info);
    t.timer->advance(TimeLineWidget::kSelectionDelayMs * 2);
    EXPECT_EQ(t.w.timeLine()->position(), before - 40);
    EXPECT_TRUE(t.selected.isEmpty());
}

TEST(TimeRangeMode, SaveHandsOverTheRangeAndEndsTheMode) {
    Tools t;
    ASSERT_TRUE(t.w.beginRangeChoice());
    // The end moves from 10:02 to 10:02:30, and Save emits the start and end as its two arguments.
    t.drag(t.endX(), t.endX() + 30);
    t.button("btnRangeSave")->click();
    ASSERT_EQ(t.saves.size(), 1);
    EXPECT_EQ(t.saves.at(0).at(0).toInt(), at(10, 1));
    EXPECT_EQ(t.saves.at(0).at(1).toInt(), at(10, 2, 30));
    EXPECT_FALSE(t.w.isChoosingRange());
}

TEST(TimeRangeMode, NoRecordingsNoRange) {
    TimeLineToolsWidget w;
    w.resize(640, 90);
    // Without recordings there is nothing to put a range on, so the mode does not start.
    EXPECT_FALSE(w.beginRangeChoice());
    EXPECT_FALSE(w.isChoosingRange());
}
