/*
 * Tests the tool tip bubble. The static place function is checked for the side, top-left and arrow
 * offset it picks inside a screen's available area, including a screen at negative coordinates.
 * The live widget is checked for translating key titles when translators come and go, resizing but
 * staying anchored. It must show as a mouse-transparent window without the focus. The
 * application's translation files must also hold the controls' texts.
 */
#include "controls/ulo_tool_tip.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTranslator>

namespace {

// The bubble beside a target on a 1920x1080 screen whose available area
// starts at (0, 0) and ends 40 pixels above the bottom (a task bar).
struct PlaceCase {
    // Printed with each failing expectation to name the case.
    const char* name;
    QRect target;
    ULOToolTip::Side side;
    QPoint topLeft;
    // Expected arrow position measured from the bubble's left edge, e.g. target centre 920 minus
    // bubble left 820 gives 100.
    int arrowX;
};

}  // namespace

TEST(ULOToolTipTest, PlacesBesideTheTargetInsideTheScreen) {
    // The available area: 1080 pixels less the 40 of the task bar.
    const QRect screen(0, 0, 1920, 1040);
    const QSize bubble(200, 60);
    const int gap = ULOToolTip::kGap;
    // Right edge: target centre 1900 would put the bubble at 1800..2000, so it is pulled back to
    // 1920 - 200 = 1720 and the arrow moves to 1900 - 1720 = 180. Corner: centre 1917 would give
    // 197, but the arrow is held at 187, 13 pixels inside the edge.
    const PlaceCase cases[] = {
        {"centred below", QRect(900, 500, 40, 20), ULOToolTip::Side::Below, QPoint(820, 520 + gap), 100},
        {"above near the bottom", QRect(900, 1000, 40, 20), ULOToolTip::Side::Above, QPoint(820, 1000 - gap - 60), 100},
        {"left edge: shifted, arrow follows the target", QRect(0, 100, 30, 30), ULOToolTip::Side::Below,
         QPoint(0, 130 + gap), 15},
        {"right edge: shifted, arrow follows the target", QRect(1880, 100, 40, 30), ULOToolTip::Side::Below,
         QPoint(1720, 130 + gap), 180},
        {"corner: arrow kept off the rounded corner", QRect(1915, 100, 4, 30), ULOToolTip::Side::Below,
         QPoint(1720, 130 + gap), 200 - 13},
        {"no room either way: stays below", QRect(900, 0, 40, 1000), ULOToolTip::Side::Below, QPoint(820, 1000 + gap),
         100},
    };
    // Near the bottom, below would end at 1020 + gap + 60, past 1040, so the bubble goes above;
    // with neither side fitting it keeps below.
    for (const PlaceCase& c : cases) {
        const ULOToolTip::Placement p = ULOToolTip::place(bubble, c.target, screen);
        EXPECT_EQ(p.side, c.side) << c.name;
        EXPECT_EQ(p.geometry.topLeft(), c.topLeft) << c.name;
        // Placement moves the bubble but never resizes it.
        EXPECT_EQ(p.geometry.size(), bubble) << c.name;
        EXPECT_EQ(p.arrowX, c.arrowX) << c.name;
    }
}

// The target is at the screen's left edge, -1280, so the bubble is clamped to that edge rather
// than to 0.
TEST(ULOToolTipTest, ScreenWithAnOffsetKeepsTheBubbleOnIt) {
    // A second screen to the left of the first one.
    const QRect screen(-1280, 0, 1280, 1024);
    const ULOToolTip::Placement p = ULOToolTip::place(QSize(200, 60), QRect(-1280, 10, 20, 20), screen);
    EXPECT_EQ(p.geometry.x(), -1280);
    EXPECT_TRUE(screen.contains(p.geometry));
}

TEST(ULOToolTipTest, ShowsTranslatedKeysAndRetranslatesWhileShown) {
    ULOToolTip tip;
    tip.setTitle(QStringLiteral("ULOToolTipZoomTitle"));
    tip.setContent(QStringLiteral("ULOToolTipZoomContent"));
    tip.showNear(QRect(900, 500, 40, 20), QRect(0, 0, 1920, 1040));
    ASSERT_TRUE(tip.isVisible());
    // Kept to show that the bubble resizes once the translated text replaces the key.
    const QSize untranslated = tip.size();
    EXPECT_EQ(tip.title(), QStringLiteral("ULOToolTipZoomTitle"));

    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(":/ULOWidgets/langs/ULOWidgets_zh.qm")));
    QCoreApplication::installTranslator(&zh);
    // Installing a translator posts a language change event; sendPostedEvents delivers it to the
    // shown tip.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(tip.title(), QString::fromUtf8("数字变焦"));
    EXPECT_NE(tip.size(), untranslated) << "the bubble follows the length of the new text";
    // Still the target's bottom, 520, plus the gap.
    EXPECT_EQ(tip.y(), 520 + ULOToolTip::kGap) << "the arrow stays at the target";

    QTranslator en;
    ASSERT_TRUE(en.load(QStringLiteral(":/ULOWidgets/langs/ULOWidgets_en.qm")));
    QCoreApplication::removeTranslator(&zh);
    QCoreApplication::installTranslator(&en);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(tip.title(), QStringLiteral("Digital zoom"));
    // Removing the last translator and delivering its event leaves no translation installed behind
    // this test.
    QCoreApplication::removeTranslator(&en);
    QCoreApplication::sendPostedEvents();

    // Plain texts (already translated by the caller) show as given.
    tip.setTitle(QStringLiteral("Zoom"));
    EXPECT_EQ(tip.title(), QStringLiteral("Zoom"));
}

TEST(ULOToolTipTest, NeverTakesTheMouseOrTheFocus) {
    QWidget target;
    target.resize(80, 30);
    target.show();
    // Created with a parent, yet checked below to be a window of its own.
    ULOToolTip tip(&target);
    tip.setTitle(QStringLiteral("t"));
    tip.showNear(&target);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_TRUE(tip.isWindow());
    EXPECT_TRUE(tip.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(QApplication::focusWidget() == &tip, false);
    // Target's global top plus its 30 pixel height plus the gap.
    EXPECT_EQ(tip.y(), target.mapToGlobal(QPoint(0, 0)).y() + 30 + ULOToolTip::kGap);

    // Shown at a point, the arrow's tip is that point.
    tip.showAt(QPoint(400, 300));
    // With the side Below, the bubble's top is the point itself, with no gap added.
    EXPECT_EQ(tip.y(), 300);
    EXPECT_EQ(tip.side(), ULOToolTip::Side::Below);
}

// A live language switch reinstalls only the application translator: the
// controls' texts must be in the application's files as well.
TEST(ULOToolTipTest, ApplicationTranslationsCarryTheControlsTexts) {
    const struct {
        const char* file;
        const char* context;
        const char* key;
        const char* text;
    } cases[] = {
        {":/res/lang/vcam_zh_CN.qm", "ULOToolTip", "ULOToolTipZoomTitle", "数字变焦"},
        {":/res/lang/vcam_en_AM.qm", "ULOToolTip", "ULOToolTipZoomTitle", "Digital zoom"},
        {":/res/lang/vcam_zh_CN.qm", "PhotoSnapshot", "PhotoSnapshotOpenFolder", "打开文件夹"},
        {":/res/lang/vcam_en_AM.qm", "PhotoSnapshot", "PhotoSnapshotOpenFolder", "Open folder"},
        {":/ULOWidgets/langs/ULOWidgets_zh.qm", "PhotoSnapshot", "PhotoSnapshotClose", "关闭"},
        {":/ULOWidgets/langs/ULOWidgets_en.qm", "PhotoSnapshot", "PhotoSnapshotClose", "Close"},
    };
    // Each file is loaded on a translator of its own and queried directly, without installing it.
    for (const auto& c : cases) {
        QTranslator t;
        ASSERT_TRUE(t.load(QString::fromUtf8(c.file))) << c.file;
        EXPECT_EQ(t.translate(c.context, c.key), QString::fromUtf8(c.text)) << c.file << " " << c.key;
    }
}
