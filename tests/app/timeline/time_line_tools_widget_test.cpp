/*
 * Drives the timeline tools panel offscreen through recording headers, frames, clicks, drags and
 * wheel turns, and checks the areas, date buttons and play requests that result. Each test builds
 * a Tools fixture whose selection timer is advanced by hand, so the delayed choice after a drag or
 * step fires at an exact millisecond rather than on a real clock. Play requests are read from the
 * locationSelected signal as a list of three values, and a request of all zeros is what Live
 * produces. The last two tests use the date row on its own: scrolling, keeping the checked day in
 * view, and telling a drag from a click.
 */
#include "app/timeline/time_line_tools_widget.h"
#include "app/timeline/time_date_line_widget.h"
#include "app/timeline/time_line_widget.h"
#include "app/timeline/vy_date_button.h"
#include "support/manual_ui_timer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

// A fixed day keeps button texts such as 03/14 and every timestamp below reproducible.
const QDate kDay(2026, 3, 14);

// Interprets the time in the machine's local zone, so the expected values shift with the zone but
// stay consistent with each other.
quint32 at(const QDate& day, int hour, int minute, int second = 0) {
    return quint32(QDateTime(day, QTime(hour, minute, second)).toSecsSinceEpoch());
}

// Length is a quint8, so one header covers at most 255 s. The motion value given here comes back
// as the third field of the merged time area, as the next test shows.
RecordFileHeader rec(quint32 start, quint8 length, quint8 motion = 0) {
    RecordFileHeader r;
    r.start = start;
    r.length = length;
    r.marker1 = motion;
    return r;
}

// A frame that carries only its timestamp, which is all the panel reads to move the cursor and the
// checked day.
FrameInfo frame(quint32 t) {
    FrameInfo info;
    info.timestamp = t;
    return info;
}

// The panel is shown at a fixed 640 by 90 so that mouse and wheel coordinates land on laid-out
// children. Its time line gets the manual timer before any test step runs.
struct Tools {
    TimeLineToolsWidget w;
    ManualUiTimer* timer = new ManualUiTimer;
    Tools() {
        w.timeLine()->setSelectionTimer(timer);
        w.resize(640, 90);
        w.show();
    }
    // Looks up a button by object name and gives null if the panel has none by that name, which
    // AllNamedButtonsExist checks.
    QPushButton* button(const char* name) { return w.findChild<QPushButton*>(QString::fromLatin1(name)); }
};

TEST(TimeLineToolsWidget, RecordingsBecomeAreasAndDays) {
    Tools t;
    // The back-to-back recordings at 08:00 and 08:01 (60 s each) merge into one 120 s area. The
    // header starting at 0 is dropped, and the next day's motion recording stays separate. The
    // days come out in order, with a null date for Live last.
    t.w.updateFileHeaders(
        {rec(at(kDay, 8, 0), 60), rec(at(kDay, 8, 1), 60), rec(0, 10), rec(at(kDay.addDays(1), 9, 0), 30, 1)});
    const QVector<TimeAreaHeader> areas = {{int(at(kDay, 8, 0)), 120, 0}, {int(at(kDay.addDays(1), 9, 0)), 30, 1}};
    EXPECT_EQ(t.w.timeLine()->timeAreas(), areas);
    const QVector<QDate> dates = {kDay, kDay.addDays(1), QDate()};
    EXPECT_EQ(t.w.dateLine()->dates(), dates);
    const QList<VyDateButton*> buttons = t.w.dateLine()->buttons();
    ASSERT_EQ(buttons.size(), 3);
    // Date labels carry a leading space, and Live is padded on both sides.
    EXPECT_EQ(buttons[0]->text(), QStringLiteral(" 03/14"));
    EXPECT_EQ(buttons[0]->objectName(), QStringLiteral("btnDate"));
    EXPECT_EQ(buttons[2]->text(), QStringLiteral(" Live "));
    EXPECT_TRUE(buttons[2]->isChecked()) << "nothing chosen yet: Live";
}

// A time chosen on the scale becomes the play request for the camera.
TEST(TimeLineToolsWidget, SelectionBecomesAPlayRequest) {
    Tools t;
    const quint32 first = at(kDay, 8, 0);
    const quint32 second = at(kDay, 9, 0);
    t.w.updateFileHeaders({rec(first, 100), rec(second, 200)});
    QSignalSpy requests(&t.w, &TimeLineToolsWidget::locationSelected);
    QSignalSpy switched(&t.w, &TimeLineToolsWidget::locationSwitched);
    // Each case is the chosen time, the expected request (file start, offset into it, then 0) and
    // where currentPosition ends up. 40 s into the first file gives offset 40. 500 s past the
    // first start falls in the gap, so the next file plays from its start. The end of the last
    // file, or anything later, asks for Live and resets the position to 0.
    struct Case {
        int chosen;
        QList<QVariant> request;
        int position;
    } cases[] = {
        {int(first + 40), {int(first), 40, 0}, int(first + 40)},
        {int(first + 500), {int(second), 0, 0}, int(second)},
        {int(second + 200), {0, 0, 0}, 0},
        {int(second + 9999), {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        requests.clear();
        t.w.onLocationSelected(c.chosen);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.at(0), c.request) << c.chosen - int(first);
        EXPECT_EQ(t.w.currentPosition(), c.position);
    }
    // locationSwitched fires once for every choice, Live included.
    EXPECT_EQ(switched.size(), 4);
}

TEST(TimeLineToolsWidget, DragOnTheScaleAsksForPlaybackOnce) {
    Tools t;
    const quint32 start = at(kDay, 8, 0);
    // Two adjacent 255 s files make one 510 s area, and the frame puts the cursor at start + 400.
    t.w.updateFileHeaders({rec(start, 255), rec(start + 255, 255)});
    t.w.updateFrameInfo(frame(start + 400));
    QSignalSpy requests(&t.w, &TimeLineToolsWidget::locationSelected);
    TimeLineWidget* line = t.w.timeLine();
    auto mouse = [line](QEvent::Type type, int x, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, QPointF(x, 5), QPointF(line->mapToGlobal(QPoint(x, 5))), b, bs, Qt::NoModifier);
        QApplication::sendEvent(line, &e);
    };
    // 20 pixels to the right at 5 s per pixel: 100 s back.
    mouse(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, 110, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 120, Qt::LeftButton, Qt::NoButton);
    // The choice waits 500 ms after the release: at 499 ms there is nothing, and at 500 ms the
    // single request goes out.
    t.timer->advance(499);
    EXPECT_EQ(requests.size(), 0);
    t.timer->advance(1);
    ASSERT_EQ(requests.size(), 1);
    // 100 s back from start + 400 is start + 300, which lies 45 s into the second file at start +
    // 255.
    EXPECT_EQ(requests.at(0), (QList<QVariant>{int(start + 255), 45, 0}));
}

TEST(TimeLineToolsWidget, ZoomButtonsStayWithinOneToThirty) {
    Tools t;
    QPushButton* in = t.button("btnTimeZoomIn");
    QPushButton* out = t.button("btnTimeZoomOut");
    ASSERT_TRUE(in && out);
    // Each click moves the scale by one second per pixel from the default of 5. Ten clicks in stop
    // at 1, and forty clicks out stop at 30.
    for (int i = 0; i < 10; ++i) in->click();
    EXPECT_EQ(t.w.timeLine()->scale(), 1);
    for (int i = 0; i < 40; ++i) out->click();
    EXPECT_EQ(t.w.timeLine()->scale(), 30);
    in->click();
    EXPECT_EQ(t.w.timeLine()->scale(), 29);
}

TEST(TimeLineToolsWidget, WheelZoomsTheScaleAndElsewhereReachesTheTile) {
    Tools t;
    QSignalSpy forwarded(&t.w, &TimeLineToolsWidget::signalWheelEvent);
    // Whether the target kept the event; one it ignores goes on to its parent.
    auto wheel = [](QWidget* target, int dy) {
        const QPoint pos(target->width() / 2, target->height() / 2);
        QWheelEvent e(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
        return e.isAccepted();
    };
    TimeLineWidget* line = t.w.timeLine();
    EXPECT_FALSE(wheel(line, 120)) << "an empty scale leaves the wheel to the tile";
    EXPECT_EQ(line->scale(), 5);

    t.w.updateFileHeaders({rec(at(kDay, 8, 0), 60)});
    // A positive notch of 120 zooms in one step, from 5 to 4. Smaller deltas are summed until they
    // make a whole notch, and -360 is three steps out, from 3 to 6.
    EXPECT_TRUE(wheel(line, 120));
    EXPECT_EQ(line->scale(), 4);
    wheel(line, 60);
    wheel(line, 60);
    EXPECT_EQ(line->scale(), 3) << "two half notches make one step";
    wheel(line, -360);
    EXPECT_EQ(line->scale(), 6);
    // Zooming on the scale itself never emits signalWheelEvent.
    EXPECT_EQ(forwarded.size(), 0);

    // The rest of the panel hands the wheel to the tile.
    EXPECT_TRUE(wheel(&t.w, 120));
    EXPECT_EQ(forwarded.size(), 1);
    EXPECT_EQ(line->scale(), 6);
}

TEST(TimeLineToolsWidget, AllNamedButtonsExist) {
    Tools t;
    for (const char* name :
         {"btnDateLeft", "btnDateRight", "btnTimeZoomIn", "btnTimeZoomOut", "btnTimeLeft", "btnTimeRight"})
        EXPECT_NE(t.button(name), nullptr) << name;
}

// Clicking a day plays from that day's first recording; Live goes back.
TEST(TimeLineToolsWidget, DateButtonsChooseADayAndLive) {
    Tools t;
    const quint32 day1 = at(kDay, 8, 0);
    const quint32 day2 = at(kDay.addDays(1), 7, 0);
    t.w.updateFileHeaders({rec(day1, 100), rec(day2, 100)});
    QSignalSpy requests(&t.w, &TimeLineToolsWidget::locationSelected);
    const QList<VyDateButton*> buttons = t.w.dateLine()->buttons();
    ASSERT_EQ(buttons.size(), 3);
    // buttons[1] is the second day. Its midnight lies before the 07:00 recording, so the request
    // plays that recording from offset 0.
    buttons[1]->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0), (QList<QVariant>{int(day2), 0, 0})) << "midnight is in the gap before 07:00";
    EXPECT_FALSE(t.w.timeLine()->isLive());

    buttons[2]->click();
    ASSERT_EQ(requests.size(), 2);
    // Live asks for zeros and puts the scale back into live mode.
    EXPECT_EQ(requests.at(1), (QList<QVariant>{0, 0, 0}));
    EXPECT_TRUE(t.w.timeLine()->isLive());

    // The checked day can be chosen again: back to its first recording.
    buttons[0]->click();
    t.w.updateFrameInfo(frame(day1 + 50));
    ASSERT_TRUE(buttons[0]->isChecked());
    // Clicking the day that is already checked still emits a request, the fourth in all. It starts
    // from day1's first recording rather than from the frame's time.
    buttons[0]->click();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests.at(3), (QList<QVariant>{int(day1), 0, 0}));
}

// Frames shown follow the date line without counting as a choice.
TEST(TimeLineToolsWidget, FramesMoveTheCheckedDayWithoutARequest) {
    Tools t;
    const quint32 day1 = at(kDay, 8, 0);
    const quint32 day2 = at(kDay.addDays(1), 7, 0);
    t.w.updateFileHeaders({rec(day1, 100), rec(day2, 100)});
    QSignalSpy requests(&t.w, &TimeLineToolsWidget::locationSelected);
    QSignalSpy days(t.w.dateLine(), &TimeDateLineWidget::dateChanged);
    // The choice comes first, then its frame. The frame moves the cursor, currentPosition and the
    // checked button, yet it emits neither dateChanged nor a new request.
    t.w.onLocationSelected(int(day1 + 10));
    requests.clear();
    t.w.updateFrameInfo(frame(day1 + 11));
    EXPECT_EQ(t.w.dateLine()->currentDate(), kDay);
    EXPECT_TRUE(t.w.dateLine()->buttons()[0]->isChecked());
    EXPECT_EQ(t.w.timeLine()->position(), int(day1 + 11));
    EXPECT_EQ(t.w.currentPosition(), int(day1 + 11));
    t.w.updateFrameInfo(frame(day2 + 1));
    EXPECT_TRUE(t.w.dateLine()->buttons()[1]->isChecked());
    // Frames without a time, or beyond signed 32-bit time, are not followed.
    t.w.updateFrameInfo(frame(0));
    t.w.updateFrameInfo(frame(0x90000000u));
    EXPECT_EQ(t.w.timeLine()->position(), int(day2 + 1));
    EXPECT_TRUE(t.w.dateLine()->buttons()[1]->isChecked());

    // Back to live: the Live button is checked again.
    t.w.onLocationSelected(int(day2 + 500));
    requests.clear();
    t.w.updateFrameInfo(frame(day2 + 3600));
    EXPECT_TRUE(t.w.dateLine()->buttons()[2]->isChecked());
    EXPECT_EQ(days.size(), 0);
    EXPECT_EQ(requests.size(), 0);
}

// Frames of the old place still on their way do not pull the cursor back.
TEST(TimeLineToolsWidget, CursorWaitsForTheCameraToSwitch) {
    Tools t;
    const quint32 rec1 = at(kDay, 8, 0);
    const quint32 now = at(kDay, 12, 0);
    t.w.updateFileHeaders({rec(rec1, 200), rec(rec1 + 3600, 200)});
    // Before any choice, the first frame places the cursor at 12:00.
    t.w.updateFrameInfo(frame(now));
    ASSERT_EQ(t.w.timeLine()->position(), int(now));

    t.w.onLocationSelected(int(rec1 + 50));
    t.w.updateFrameInfo(frame(now + 1));  // still live
    t.w.updateFrameInfo(frame(now + 2));
    EXPECT_TRUE(t.w.dateLine()->buttons().last()->isChecked());
    // currentPosition already holds the choice while the scale is still waiting.
    EXPECT_EQ(t.w.currentPosition(), int(rec1 + 50));
    t.w.updateFrameInfo(frame(rec1 + 48));  // the recording: key frame a little before
    EXPECT_EQ(t.w.timeLine()->position(), int(rec1 + 48));
    EXPECT_TRUE(t.w.dateLine()->buttons()[0]->isChecked());

    // Back to live: old recording frames wait, newer ones are live.
    t.w.onLocationSelected(int(now));
    // After choosing Live, a late frame from the recording is ignored, while a frame newer than
    // the chosen time is followed.
    t.w.updateFrameInfo(frame(rec1 + 49));
    EXPECT_EQ(t.w.timeLine()->position(), int(rec1 + 48));
    t.w.updateFrameInfo(frame(now + 5));
    EXPECT_EQ(t.w.timeLine()->position(), int(now + 5));

    // A camera that never switches is followed after a bound.
    t.w.onLocationSelected(int(rec1 + 3610));
    // kMaxStaleFrames - 1 frames that do not match the choice are all ignored. The next one, the
    // kMaxStaleFrames-th, is followed.
    for (int i = 1; i < TimeLineToolsWidget::kMaxStaleFrames; ++i) t.w.updateFrameInfo(frame(now + 5 + i));
    EXPECT_EQ(t.w.timeLine()->position(), int(now + 5));
    t.w.updateFrameInfo(frame(now + 999));
    EXPECT_EQ(t.w.timeLine()->position(), int(now + 999));
}

TEST(TimeLineToolsWidget, ResetGoesBackToLiveWithNothingKnown) {
    Tools t;
    const quint32 day1 = at(kDay, 8, 0);
    t.w.updateFileHeaders({rec(day1, 100)});
    // Sets up a chosen day, a followed frame and a five-minute step whose request is still pending
    // on the timer, so reset has state to clear.
    t.w.dateLine()->buttons()[0]->click();
    t.w.updateFrameInfo(frame(day1 + 5));
    t.w.timeLine()->goLeft();
    QSignalSpy requests(&t.w, &TimeLineToolsWidget::locationSelected);
    t.w.reset();
    // Runs well past the 500 ms selection delay.
    t.timer->advance(1000);
    EXPECT_EQ(requests.size(), 0) << "a pending step is dropped";
    EXPECT_EQ(t.w.currentPosition(), 0);
    EXPECT_TRUE(t.w.timeLine()->isLive());
    EXPECT_TRUE(t.w.timeLine()->timeAreas().isEmpty());
    const QList<VyDateButton*> buttons = t.w.dateLine()->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_TRUE(t.w.dateLine()->currentDate().isNull());
}

TEST(TimeDateLineWidget, ScrollsAndKeepsTheCheckedDayInView) {
    TimeDateLineWidget line;
    QVector<QDate> dates;
    // Twenty days plus Live are wider than the 200 px view, so the row has to scroll.
    for (int i = 0; i < 20; ++i) dates.append(kDay.addDays(i));
    line.updateDates(dates);
    line.resize(200, 28);
    line.show();
    const int total = line.totalButtonsWidth();
    ASSERT_GT(total, 400);
    // "Live", the last button, is checked: the row is scrolled to its end.
    EXPECT_EQ(line.scrollOffset(), 200 - total);
    // The offset is the row's x shift. 200 - total puts its right end at the view's right edge,
    // and 0 puts its left end at the left edge; goRight and goLeft stay within these bounds.
    line.goRight();
    EXPECT_EQ(line.scrollOffset(), 200 - total) << "not past the end";
    line.goLeft();
    EXPECT_GT(line.scrollOffset(), 200 - total);
    for (int i = 0; i < 50; ++i) line.goLeft();
    EXPECT_EQ(line.scrollOffset(), 0) << "not past the start";

    // Playback on a day out of view scrolls it in.
    line.updateCurrentTimestamp(int(at(kDay.addDays(10), 12, 0)), true);
    // The eleventh button is that day. It is checked and lies wholly within the 200 px view.
    VyDateButton* b = line.buttons()[10];
    EXPECT_TRUE(b->isChecked());
    EXPECT_GE(b->x(), 0);
    EXPECT_LE(b->x() + b->width(), 200);

    // The same list again keeps the buttons.
    line.updateDates(dates);
    EXPECT_EQ(line.buttons()[10], b);
}

TEST(TimeDateLineWidget, ADragAlongTheButtonsScrollsWithoutChoosing) {
    TimeDateLineWidget line;
    QVector<QDate> dates;
    for (int i = 0; i < 20; ++i) dates.append(kDay.addDays(i));
    line.updateDates(dates);
    line.resize(200, 28);
    line.show();
    QSignalSpy days(&line, &TimeDateLineWidget::dateChanged);
    const int before = line.scrollOffset();
    // Starts on the Live button, at the right end of the scrolled row.
    VyDateButton* b = line.buttons().last();
    // The pointer's screen position is fixed by the hand, not by the button
    // that moves under it.
    const QPoint origin = b->mapToGlobal(QPoint(0, 0));
    auto mouse = [b, origin](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(x, 5), QPointF(origin + QPoint(x, 5)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(b, &e);
    };
    mouse(QEvent::MouseButtonPress, 10, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, 40, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, 70, Qt::NoButton, Qt::LeftButton);
    // The row follows the pointer's travel since the press, 70 - 10 = 60 px. The release after a
    // drag chooses no day.
    EXPECT_EQ(line.scrollOffset(), before + 60);
    mouse(QEvent::MouseButtonRelease, 70, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(days.size(), 0);

    // A plain click on another day chooses it.
    VyDateButton* other = line.buttons()[18];
    other->click();
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days.at(0).at(0).toDate(), kDay.addDays(18));
}

}  // namespace
