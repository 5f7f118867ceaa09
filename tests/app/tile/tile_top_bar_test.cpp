// The tile's top bar with camera names of any length, offscreen: a name that
// does not fit ends in "…" (again after every resize), shows whole in the
// tool tip, and never runs under the capture time beside it.
#include "app/tile/camera_tile_view.h"
#include "support/shown_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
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
