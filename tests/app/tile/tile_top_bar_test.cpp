// The tile's top bar with camera names of any length, offscreen: a name that
// does not fit ends in "…" (again after every resize), shows whole in the
// tool tip, and never runs under the capture time beside it.
#include "app/tile/camera_tile_view.h"
#include "support/shown_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

struct TopBar {
    QWidget tile;
    CameraTileView* ui = nullptr;
    QLabel* name = nullptr;
    QLabel* time = nullptr;

    // As a tile builds its view: the name is set before the bar is first shown
    // (and styled).
    TopBar(int width, const QString& cameraName) {
        tile.resize(width, 360);
        ui = new CameraTileView(&tile, false, false);
        ui->setName(cameraName);
        ui->setState(TileState::Playing);
        ui->setTimestampText(QStringLiteral("12/13/2026 09:18:31"));
        tile.show();
        name = tile.findChild<QLabel*>(QStringLiteral("name_label_"));
        time = tile.findChild<QLabel*>(QStringLiteral("timestamp_label_"));
    }
    void settle() { QApplication::processEvents(); }
};

}  // namespace

TEST(TileTopBar, LongNamesEndInAnEllipsisAndStayClearOfTheCaptureTime) {
    struct Case {
        const char* what;
        QString name;
        int width;
        bool cut;
    };
    const Case cases[] = {
        {"short name", QStringLiteral("Front door"), 640, false},
        {"name with room to spare", QStringLiteral("Grandma's porch"), 640, false},
        {"long name", QStringLiteral("Living room camera above the bookshelf, looking at the garden door"), 640, true},
        {"long name, small tile", QStringLiteral("Garden gate by the old apple tree"), 320, true},
        {"long name without spaces", QString(60, QLatin1Char('W')), 640, true},
        {"long Chinese name", QString::fromUtf8("客厅书架上方的摄像头对着花园的门和后院的小路"), 480, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopBar bar(c.width, c.name);
        ASSERT_NE(bar.name, nullptr);
        ASSERT_NE(bar.time, nullptr);
        bar.settle();

        const QString shown = bar.name->text();
        if (c.cut) {
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
            EXPECT_TRUE(c.name.startsWith(shown.chopped(1))) << qPrintable(shown);
            EXPECT_GT(shown.size(), 1) << "room was left for part of the name";
        } else {
            EXPECT_EQ(shown, c.name);
        }
        EXPECT_EQ(shown_text::asAutoText(bar.name->toolTip()), c.name);
        // What is drawn fits the label, and the label ends before the time.
        EXPECT_LE(QFontMetrics(bar.name->font()).horizontalAdvance(shown), bar.name->contentsRect().width());
        EXPECT_FALSE(bar.name->geometry().intersects(bar.time->geometry()))
            << "name " << bar.name->geometry().right() << ", time from " << bar.time->geometry().left();
        EXPECT_LT(bar.name->geometry().right(), bar.time->geometry().left());
        EXPECT_TRUE(bar.time->isVisible());
        EXPECT_EQ(bar.time->width(), bar.time->sizeHint().width()) << "the capture time is not squeezed";
    }
}

TEST(TileTopBar, TheNameIsCutAgainWhenTheTileIsResized) {
    const QString name = QStringLiteral("Living room camera above the bookshelf, looking at the garden door");
    TopBar bar(480, QStringLiteral("Front door"));
    bar.ui->setName(name);  // a name changed in the account's list
    bar.settle();
    const QString narrow = bar.name->text();
    ASSERT_TRUE(narrow.endsWith(QChar(0x2026)));

    bar.tile.resize(1600, 360);
    bar.settle();
    EXPECT_EQ(bar.name->text(), name) << "a tile wide enough shows the whole name";

    bar.tile.resize(400, 360);
    bar.settle();
    const QString again = bar.name->text();
    EXPECT_TRUE(again.endsWith(QChar(0x2026))) << qPrintable(again);
    EXPECT_LT(again.size(), narrow.size());
    EXPECT_LT(bar.name->geometry().right(), bar.time->geometry().left());
}

// The RTSP readers' badge: hidden without readers, their number with a tool
// tip in the language shown, and gone again when the last one left.
TEST(TileTopBar, TheShareBadgeCountsTheReaders) {
    struct Case {
        const char* qm;
        int readers;
        QString tip;
    };
    const Case cases[] = {
        {":/res/lang/vcam_en_AM.qm", 1, QStringLiteral("Shared: 1 reader")},
        {":/res/lang/vcam_en_AM.qm", 3, QStringLiteral("Shared: 3 readers")},
        {":/res/lang/vcam_zh_CN.qm", 2, QString::fromUtf8("已共享：2 个读取端")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip.toStdString());
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(c.qm)));
        QCoreApplication::installTranslator(&translator);
        TopBar bar(640, QStringLiteral("Front door"));
        auto* badge = bar.tile.findChild<QLabel*>(QStringLiteral("share_badge_"));
        ASSERT_NE(badge, nullptr);
        bar.settle();
        EXPECT_FALSE(badge->isVisible());
        bar.ui->setShareReaders(c.readers);
        bar.settle();
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(badge->text(), QString::number(c.readers));
        EXPECT_EQ(badge->toolTip(), c.tip);
        // Beside the capture time, never over it.
        EXPECT_LE(badge->geometry().right(), bar.time->geometry().left());
        bar.ui->setShareReaders(0);
        EXPECT_FALSE(badge->isVisible());
        QCoreApplication::removeTranslator(&translator);
    }
}
