/*
 * Exercises the time line scale on its own, both by reading pixels of offscreen renders and by
 * sending mouse events and watching its signals. Renders are painted onto a sentinel colour, so
 * any pixel of a different colour was drawn by the widget. The Fixture's manual timer stands in
 * for the delay between the end of a drag or step and the locationSelected signal, and tests
 * advance it to exact milliseconds to see the choice fire once. In the 200 px wide fixture the
 * cursor sits at x 100, and one pixel equals scale seconds, which is 5 unless set.
 */
#include "app/timeline/time_line_widget.h"
#include "support/manual_ui_timer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <set>
#include <vector>

namespace {

// The background every render starts from, a colour the widget is not expected to paint.
const QColor kSentinel(1, 2, 3);

// Local wall-clock seconds on a fixed day, so five-minute and half-hour marks fall where the cases
// expect them.
int localTime(int hour, int minute, int second) {
    return int(QDateTime(QDate(2026, 3, 14), QTime(hour, minute, second)).toSecsSinceEpoch());
}

struct Fixture {
    TimeLineWidget w;
    // A hand-driven timer given to the widget, so the tests decide when the selection delay has
    // passed.
    ManualUiTimer* timer = new ManualUiTimer;
    Fixture() {
        w.setSelectionTimer(timer);
        w.resize(200, 48);
    }
    void mouse(QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // y 10 lies within the 48 px height, and the global point is mapped from the same local
        // one.
        QMouseEvent e(type, QPointF(x, 10), QPointF(w.mapToGlobal(QPoint(x, 10))), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }
    // Press, one move halfway, then release, so the widget sees a real drag rather than a click.
    void drag(int from, int to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Paints the widget alone (no background) onto the sentinel colour.
    QImage render() {
        QImage img(w.size(), QImage::Format_ARGB32);
        img.fill(kSentinel);
        w.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        return img;
    }
    // Columns of a row painted in exactly this colour.
    static std::set<int> columnsOf(const QImage& img, int y, const QColor& c) {
        std::set<int> xs;
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c) xs.insert(x);
        return xs;
    }
};

TEST(TimeLineWidget, EmptyAreasPaintNothing) {
    Fixture f;
    f.w.updateCurrentTimestamp(localTime(10, 0, 0));
    const QImage img = f.render();
    QImage blank(img.size(), img.format());
    blank.fill(kSentinel);
    // Even with a current time, a widget without areas draws nothing at all.
    EXPECT_TRUE(img == blank) << "no areas: neither the scale nor the cursor is drawn";

    f.w.updateTimeAreas({{localTime(9, 0, 0), 60, 0}});
    EXPECT_FALSE(f.render() == blank) << "with an area the scale and cursor appear";
}

// The marks fall on local five-minute boundaries strictly after the left edge.
TEST(TimeLineWidget, FirstMarkAfterTheLeftEdge) {
    // A mark's pixel x is its distance from the left edge divided by 5 s, with the fraction
    // dropped. 10:05 is 300 s after 10:00:00 (x 60) but 299 s after 10:00:01 (59.8, drawn at 59).
    // The mark at 10:00:00 itself is not drawn.
    struct Case {
        int left_edge;
        std::set<int> marks;
        const char* what;
    } cases[] = {
        {localTime(10, 0, 0), {60, 120, 180}, "left edge on a mark: first mark at 10:05"},
        {localTime(10, 0, 1), {59, 119, 179}, "one second past: 10:05 one pixel earlier"},
        {localTime(10, 2, 30), {30, 90, 150}, "half way: 10:05 at 150 s"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.w.setScale(5);
        // Left edge = position - width * scale / 2.
        f.w.updateCurrentTimestamp(c.left_edge + 200 * 5 / 2);
        // One area far to the left keeps the scale drawn without covering it.
        f.w.updateTimeAreas({{c.left_edge - 100000, 60, 0}});
        // Row 24 lies inside the short marks' band of 20 to 28, so each mark is counted once, by
        // column.
        std::set<int> marks = Fixture::columnsOf(f.render(), 24, TimeLineWidget::kScaleColor);
        EXPECT_EQ(marks, c.marks) << c.what;
    }
}

TEST(TimeLineWidget, LongMarksAndHourTextOnTheHalfHour) {
    Fixture f;
    f.w.setScale(1);
    const int left = localTime(10, 27, 0);  // 10:30 at x 180
    f.w.updateCurrentTimestamp(left + 100);
    f.w.updateTimeAreas({{left - 100000, 60, 0}});
    const QImage img = f.render();
    // A long line reaches from y 5 to height - 5; a short one stays within 20..28.
    EXPECT_EQ(img.pixelColor(180, 6), TimeLineWidget::kScaleColor);
    EXPECT_EQ(img.pixelColor(180, 42), TimeLineWidget::kScaleColor);
    bool text = false;
    // Searches below the marks and to the right of the 10:30 mark at x 180 for any painted pixel
    // of the label.
    for (int x = 183; x < 200 && !text; ++x)
        for (int y = 30; y < 43 && !text; ++y) text = img.pixelColor(x, y) != kSentinel;
    EXPECT_TRUE(text) << "10:30 written right of its mark";
}

TEST(TimeLineWidget, LiveFillsFromTheLastAreaToTheCursor) {
    Fixture f;
    f.w.setScale(1);
    const int left = localTime(10, 0, 0);
    f.w.updateCurrentTimestamp(left + 100);  // cursor at x 100
    f.w.updateTimeAreas({{left, 40, 0}});    // x 0..40
    QImage img = f.render();
    // Row 2 lies in the area band, and the area's own colour is the reference for the live fill.
    const QColor plain = img.pixelColor(20, 2);
    EXPECT_NE(plain, kSentinel);
    EXPECT_EQ(img.pixelColor(70, 2), plain) << "still recording up to now";
    EXPECT_EQ(img.pixelColor(120, 2), kSentinel) << "nothing right of the cursor";

    // Once a day is chosen the scale is no longer live.
    f.w.updateCurrentDate(QDate(2026, 3, 14));
    f.w.updateCurrentTimestamp(left + 100);
    img = f.render();
    EXPECT_EQ(img.pixelColor(70, 2), kSentinel);
}

TEST(TimeLineWidget, FiveDragsInHalfASecondGiveOneSelection) {
    Fixture f;
    f.w.setScale(3);
    f.w.updateCurrentTimestamp(100000);
    f.w.updateTimeAreas({{90000, 200, 0}});
    QSignalSpy selected(&f.w, &TimeLineWidget::locationSelected);
    QSignalSpy changed(&f.w, &TimeLineWidget::locationChanged);
    // Each 20 px drag to the right at 3 s a pixel moves 60 s back, so five drags move 300 s. The
    // drags start 100 ms apart, and each one restarts the 500 ms delay.
    for (int i = 0; i < 5; ++i) {
        f.drag(100, 120);  // to the right: back in time
        f.timer->advance(100);
    }
    EXPECT_EQ(f.w.position(), 100000 - 5 * 20 * 3);
    EXPECT_EQ(changed.size(), 10);  // one per move and one per release
    EXPECT_EQ(changed.last().at(0).toInt(), f.w.position());
    // The last drag ended at 400 ms: the delay runs until 900 ms.
    f.timer->advance(399);
    EXPECT_EQ(selected.size(), 0);
    f.timer->advance(1);
    ASSERT_EQ(selected.size(), 1);
    // Only the final position, 100000 - 300, is reported, and later advances bring no repeat.
    EXPECT_EQ(selected.at(0).at(0).toInt(), 100000 - 300);
    f.timer->advance(5000);
    EXPECT_EQ(selected.size(), 1);
}

TEST(TimeLineWidget, ClickBringsTheClickedTimeUnderTheCursor) {
    // At scale 5 the cursor is at x 100, so a click at 140 brings the time 40 px to the right,
    // +200 s, under it. A press and release at different x with no move between them counts as a
    // drag. A drag moves the other way: 30 px right is 150 s back.
    struct Case {
        std::vector<int> xs;  // press, moves..., release
        int position;
        const char* what;
    } cases[] = {
        {{140, 140}, 5000 + 40 * 5, "click right of the cursor: later"},
        {{20, 20}, 5000 - 80 * 5, "click left of the cursor: earlier"},
        {{100, 120, 100}, 5000, "a drag back to where it started moves nothing"},
        {{100, 130}, 5000 - 30 * 5, "released elsewhere without a move: a drag"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.w.updateTimeAreas({{1000, 10, 0}});
        f.w.updateCurrentTimestamp(5000);
        QSignalSpy selected(&f.w, &TimeLineWidget::locationSelected);
        f.mouse(QEvent::MouseButtonPress, c.xs.front(), Qt::LeftButton, Qt::LeftButton);
        // Every x between the first and the last is sent as a move.
        for (size_t i = 1; i + 1 < c.xs.size(); ++i) f.mouse(QEvent::MouseMove, c.xs[i], Qt::NoButton, Qt::LeftButton);
        f.mouse(QEvent::MouseButtonRelease, c.xs.back(), Qt::LeftButton, Qt::NoButton);
        f.timer->advance(500);
        ASSERT_EQ(selected.size(), 1) << c.what;
        EXPECT_EQ(selected.at(0).at(0).toInt(), c.position) << c.what;
    }
}

TEST(TimeLineWidget, TimeTipWhileTheScaleIsMovedByHand) {
    Fixture f;
    f.w.updateTimeAreas({{1000, 10, 0}});
    f.w.updateCurrentTimestamp(localTime(10, 0, 0));
    // The tip counts as shown when any pixel on row 4 is in kAlertColor.
    auto tipShown = [&f] { return !Fixture::columnsOf(f.render(), 4, TimeLineWidget::kAlertColor).empty(); };
    EXPECT_FALSE(tipShown());
    f.mouse(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    f.mouse(QEvent::MouseMove, 90, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(tipShown()) << "dragging";
    f.mouse(QEvent::MouseButtonRelease, 90, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(tipShown()) << "until the choice is reported";
    f.timer->advance(500);
    // Once the 500 ms delay has reported the choice, the tip is gone.
    EXPECT_FALSE(tipShown());
}

TEST(TimeLineWidget, NoSelectionWhileTheButtonIsHeld) {
    Fixture f;
    f.w.updateTimeAreas({{1000, 10, 0}});
    f.w.updateCurrentTimestamp(5000);
    QSignalSpy selected(&f.w, &TimeLineWidget::locationSelected);
    f.mouse(QEvent::MouseButtonPress, 50, Qt::LeftButton, Qt::LeftButton);
    // 10 px to the left is 50 s later, giving 5050. While the button is held, the timer fires no
    // selection however long it runs.
    f.mouse(QEvent::MouseMove, 40, Qt::NoButton, Qt::LeftButton);
    f.timer->advance(2000);
    EXPECT_EQ(selected.size(), 0);
    // Frames shown meanwhile do not pull the scale from under the pointer.
    f.w.updateCurrentTimestamp(9999);
    EXPECT_EQ(f.w.position(), 5000 + 10 * 5);
    f.mouse(QEvent::MouseButtonRelease, 40, Qt::LeftButton, Qt::NoButton);
    f.timer->advance(500);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 5050);
}

TEST(TimeLineWidget, AnEmptyScaleCannotBeDragged) {
    Fixture f;
    f.w.updateCurrentTimestamp(5000);
    QSignalSpy selected(&f.w, &TimeLineWidget::locationSelected);
    // With no areas, a drag moves nothing and the timer reports nothing.
    f.drag(100, 150);
    f.timer->advance(1000);
    EXPECT_EQ(f.w.position(), 5000);
    EXPECT_EQ(selected.size(), 0);
}

TEST(TimeLineWidget, RecordingsBeforeTheFirstFrameShowTheNewest) {
    Fixture f;
    f.w.updateTimeAreas({{1000, 10, 0}, {2000, 30, 1}});
    // With no timestamp yet, the position is the end of the newest area, 2000 + 30.
    EXPECT_EQ(f.w.position(), 2030);
    f.w.updateTimeAreas({{1000, 10, 0}});
    EXPECT_EQ(f.w.position(), 2030) << "a scale with a time keeps it";
}

TEST(TimeLineWidget, StepsOfFiveMinutes) {
    Fixture f;
    f.w.updateCurrentTimestamp(10000);
    QSignalSpy selected(&f.w, &TimeLineWidget::locationSelected);
    // Each step is 300 s. With no areas a step right is refused, but a step left still moves, to
    // 9700.
    f.w.goRight();
    EXPECT_EQ(f.w.position(), 10000) << "nothing recorded: no step forward";
    f.w.goLeft();
    EXPECT_EQ(f.w.position(), 9700);
    f.w.updateTimeAreas({{1000, 10, 0}});
    f.w.goRight();
    f.w.goRight();
    // From 9700, two steps right reach 10300. The steps share one pending choice, reported once
    // with the final position.
    EXPECT_EQ(f.w.position(), 10300);
    f.timer->advance(500);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 10300);
}

TEST(TimeLineWidget, ScaleIsClamped) {
    Fixture f;
    EXPECT_EQ(f.w.scale(), 5);
    // Out-of-range values are clamped to 1..30 rather than rejected.
    for (int asked : {-3, 0, 1, 17, 30, 31, 1000}) {
        f.w.setScale(asked);
        EXPECT_EQ(f.w.scale(), qBound(1, asked, 30)) << asked;
    }
}

TEST(TimeLineWidget, ChoosingADateSelectsAtOnce) {
    Fixture f;
    QSignalSpy selected(&f.w, &TimeLineWidget::locationSelected);
    f.w.updateCurrentDate(QDate(2026, 3, 14));
    EXPECT_EQ(selected.size(), 0) << "nothing recorded: nothing to choose";

    f.w.updateTimeAreas({{localTime(8, 0, 0), 100, 0}, {localTime(9, 0, 0), 200, 1}});
    f.w.goLeft();  // a pending step is overtaken by the choice
    // Choosing a day emits its local midnight at once, without waiting for the timer.
    f.w.updateCurrentDate(QDate(2026, 3, 14));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), localTime(0, 0, 0));
    EXPECT_FALSE(f.w.isLive());

    // A null date means Live: the request is the end of the last area, and the scale goes live.
    f.w.updateCurrentDate(QDate());
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected.at(1).at(0).toInt(), localTime(9, 0, 0) + 200) << "Live: the end of the last area";
    EXPECT_TRUE(f.w.isLive());
    // The choice cancelled the pending goLeft step, so the timer adds nothing.
    f.timer->advance(1000);
    EXPECT_EQ(selected.size(), 2);
}

}  // namespace
