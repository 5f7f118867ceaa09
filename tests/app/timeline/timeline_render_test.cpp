/*
 * Renders the timeline panels, the pin and motor panels, and the range-save window, and checks
 * their translated texts in Chinese and English. Each test builds a widget, fills it with made-up
 * recording headers or states, shows it, and checks a size, scale or text. It can also write each
 * picture to a folder through save(). Tests that switch language install a translator before
 * building the widget and remove it at the end, so later widgets fall back to the untranslated
 * texts.
 */
#include "app/timeline/motor_control_widget.h"
#include "app/timeline/pin_code_line_edit.h"
#include "app/timeline/pin_code_widget.h"
#include "app/timeline/range_save_dialog.h"
#include "app/timeline/time_date_line_widget.h"
#include "app/timeline/time_line_tools_widget.h"
#include "app/timeline/time_line_widget.h"
#include "app/timeline/vy_date_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <string>

namespace {

// Renders the panels as a tile shows them; with ULO_TIMELINE_SHOT_DIR set the
// pictures are written there to be looked at.
void save(QWidget* w, const char* name) {
    // With the variable unset or empty, nothing is written and the test only exercises rendering.
    const QByteArray dir = qgetenv("ULO_TIMELINE_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    // Twice the widget's size with a device pixel ratio of 2 renders at double resolution; an
    // 640x86 panel becomes a 1280x172 picture.
    QImage img(w->size() * 2, QImage::Format_ARGB32);
    img.setDevicePixelRatio(2);
    // Black under the widget keeps transparent areas from coming out as undefined pixels.
    img.fill(QColor(0, 0, 0));
    w->render(&img);
    img.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

TEST(TimelineRender, ToolsWithRecordings) {
    TimeLineToolsWidget tools;
    tools.resize(640, 86);
    const QDate day(2026, 3, 14);
    QVector<RecordFileHeader> records;
    // Three days starting at 09:40, each with 40 recordings of 200 s. After every tenth recording
    // the step is 900 s, leaving a 700 s gap. marker1 is set for recordings 8-15 and 24-31, and
    // marker2 for the last eight.
    for (int d = 0; d < 3; ++d) {
        quint32 t = quint32(QDateTime(day.addDays(d), QTime(9, 40)).toSecsSinceEpoch());
        for (int i = 0; i < 40; ++i) {
            RecordFileHeader r;
            r.start = t;
            r.length = 200;
            r.marker1 = (i / 8) % 2;
            r.marker2 = i >= 32;
            records.append(r);
            t += i % 10 == 9 ? 900 : 200;
        }
    }
    tools.updateFileHeaders(records);
    FrameInfo info;
    // records[50] is the second day's recording at i = 10, which starts after nine 200 s steps and
    // one 900 s step (2700 s, so 10:25). The frame is 30 s into it.
    info.timestamp = records[50].start + 30;
    tools.onLocationSelected(int(info.timestamp));
    tools.updateFrameInfo(info);
    tools.show();
    QApplication::processEvents();
    // grab() paints the shown widget; a null image would mean nothing could be rendered.
    const QImage img = tools.grab().toImage();
    EXPECT_FALSE(img.isNull());
    save(&tools, "timeline_tools");
}

// Coarsest scale around midnight, in Chinese: dates over the hour texts.
TEST(TimelineRender, ToolsAroundMidnightInChinese) {
    // The translator goes in before the widget is built, so texts set at construction come out in
    // Chinese.
    QTranslator tr;
    ASSERT_TRUE(tr.load(QStringLiteral(":/res/lang/vcam_zh_CN.qm")));
    QApplication::installTranslator(&tr);
    TimeLineToolsWidget tools;
    tools.resize(640, 86);
    const quint32 midnight = quint32(QDateTime(QDate(2026, 3, 15), QTime(0, 0)).toSecsSinceEpoch());
    QVector<RecordFileHeader> records;
    // Back-to-back 255 s recordings from 21:00 to 02:00, crossing midnight. marker2 marks those
    // whose whole hour since the epoch is a multiple of three.
    for (quint32 t = midnight - 3 * 3600; t < midnight + 2 * 3600; t += 255) {
        RecordFileHeader r;
        r.start = t;
        r.length = 255;
        r.marker2 = (t / 3600) % 3 == 0;
        records.append(r);
    }
    tools.updateFileHeaders(records);
    // Thirty zoom-out clicks; the check below expects the scale to be 30 afterwards.
    for (int i = 0; i < 30; ++i) tools.onBtnTimeZoomOutClicked();
    FrameInfo info;
    // The current time is 03:00, an hour past the end of the last recording.
    info.timestamp = midnight + 3 * 3600;
    tools.updateFrameInfo(info);
    tools.show();
    QApplication::processEvents();
    EXPECT_EQ(tools.timeLine()->scale(), 30);
    save(&tools, "timeline_tools_zh");
    QApplication::removeTranslator(&tr);
}

TEST(TimelineRender, PinAndMotorPanels) {
    PinCodeWidget pin;
    pin.show();
    // Typing one digit into each of the first two fields shows a half-filled code.
    QTest::keyClicks(pin.field(0), QStringLiteral("1"));
    QTest::keyClicks(pin.field(1), QStringLiteral("2"));
    save(&pin, "pin_code");
    MotorControlWidget motor;
    motor.show();
    // The pressed look is forced with setDown rather than a click.
    motor.button(MotorControlWidget::Up)->setDown(true);
    save(&motor, "motor");
    SUCCEED();
}

// The panel's texts reach both language files of the application.
TEST(TimelineRender, TranslatedTexts) {
    // Each case pairs a translation file with the expected text of the live date button and the
    // zoom-in tooltip.
    struct Case {
        const char* qm;
        const char* live;
        const char* zoom;
    } cases[] = {
        {":/res/lang/vcam_zh_CN.qm", "实时", "放大时间轴"},
        {":/res/lang/vcam_en_AM.qm", "Live", "Zoom in"},
    };
    for (const Case& c : cases) {
        QTranslator tr;
        ASSERT_TRUE(tr.load(QString::fromLatin1(c.qm))) << c.qm;
        QApplication::installTranslator(&tr);
        TimeLineToolsWidget tools;
        // An empty header list still yields date buttons; the last one is the live button checked
        // below.
        tools.updateFileHeaders({});
        const QList<VyDateButton*> buttons = tools.dateLine()->buttons();
        ASSERT_FALSE(buttons.isEmpty());
        EXPECT_EQ(buttons.last()->text().trimmed(), QString::fromUtf8(c.live)) << c.qm;
        auto* zoom = tools.findChild<QWidget*>(QStringLiteral("btnTimeZoomIn"));
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(zoom->toolTip(), QString::fromUtf8(c.zoom)) << c.qm;
        // Removed before the next case installs the other language, so only one translator answers
        // at a time.
        QApplication::removeTranslator(&tr);
    }
}

// The range choice and the save window in both languages, as a tile shows
// them over the program's own sheet.
TEST(TimelineRender, RangeChoiceAndSaveWindowTranslated) {
    struct Case {
        const char* qm;
        const char* lang;
        const char* save;
        const char* head;
        const char* cancel;
    } cases[] = {
        {":/res/lang/vcam_zh_CN.qm", "zh", "保存", "正在保存录像", "取消"},
        {":/res/lang/vcam_en_AM.qm", "en", "Save", "Saving the recording", "Cancel"},
    };
    // The application's own style sheet is applied app-wide, and the previous one is restored
    // after the loop.
    QFile css(QStringLiteral(":/res/css/general.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    const QString previous = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    for (const Case& c : cases) {
        QTranslator tr;
        ASSERT_TRUE(tr.load(QString::fromLatin1(c.qm))) << c.qm;
        QApplication::installTranslator(&tr);
        TimeLineToolsWidget tools;
        tools.resize(640, 86);
        const QDate day(2026, 3, 14);
        // Recording a runs 10:00-10:04 (240 s). Recording b starts 360 s later and runs 120 s,
        // leaving a 120 s gap between them.
        RecordFileHeader a;
        a.start = quint32(QDateTime(day, QTime(10, 0)).toSecsSinceEpoch());
        a.length = 240;
        RecordFileHeader b = a;
        b.start += 360;
        b.length = 120;
        tools.updateFileHeaders({a, b});
        tools.timeLine()->setScale(1);
        // The cursor sits 60 s into a, where the range choice starts from.
        tools.timeLine()->updateCurrentTimestamp(int(a.start) + 60);
        tools.show();
        // The range choice must start for the save button it shows to exist.
        ASSERT_TRUE(tools.beginRangeChoice());
        auto* save_btn = tools.findChild<QPushButton*>(QStringLiteral("btnRangeSave"));
        ASSERT_NE(save_btn, nullptr);
        EXPECT_EQ(save_btn->text(), QString::fromUtf8(c.save)) << c.qm;
        save(&tools, (std::string("range_choice_") + c.lang).c_str());

        RangeSaveDialog dialog;
        // The range covers 60 s, from 60 s to 120 s into recording a.
        dialog.setRange(QStringLiteral("Front door"),
                        TimeLineToolsWidget::rangeText(int(a.start) + 60, int(a.start) + 120, 60));
        // At 42 % the window shows its progress state for the picture.
        dialog.setProgress(42);
        dialog.show();
        auto* head = dialog.findChild<QLabel*>(QStringLiteral("msg_head_"));
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->text(), QString::fromUtf8(c.head)) << c.qm;
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("msg_cancel_btn_"))->text(),
                  QString::fromUtf8(c.cancel))
            << c.qm;
        save(&dialog, (std::string("range_progress_") + c.lang).c_str());
        // After the failure the window must carry some body text in either language.
        dialog.showFailed(RangeSaver::Failure::Recorder, 2, QStringLiteral("/tmp"));
        EXPECT_FALSE(dialog.bodyText().isEmpty()) << c.qm;
        save(&dialog, (std::string("range_failed_") + c.lang).c_str());
        QApplication::removeTranslator(&tr);
    }
    qApp->setStyleSheet(previous);
}

}  // namespace
