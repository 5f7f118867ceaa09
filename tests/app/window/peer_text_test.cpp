// Names that other parties choose (cameras, rooms, accounts, countries) show
// as the characters they are in every widget that takes them, offscreen:
// markup is not rendered, entities are not decoded, '&' is not a shortcut
// mark, and a picture the markup names is never read from disk.
#include "app/tile/camera_tile_view.h"
#include "app/window/face_menu.h"
#include "app/window/language_switcher.h"
#include "app/window/main_window_ui.h"
#include "app/window/room_list_bar.h"
#include "controls/m_message_box.h"
#include "controls/photo_snapshot.h"
#include "controls/ulo_tool_tip.h"
#include "support/file_open_watch.h"
#include "support/shown_text.h"
#include "support/temp_work_dir.h"
#include "test_cameras.h"
#include "utils/client_config.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One widget that shows a name: what the reader sees of it, and its tool tip.
struct Probe {
    QWidget* widget = nullptr;  // the widget whose tool tip is shown
    QString shown;
    QString toolTip;
};

struct Row {
    const char* where;
    bool hasToolTip;  // the widget keeps the whole name in its tool tip
    std::function<Probe(QWidget* host, const QString& name)> show;
};

QString labelText(QWidget* parent, const char* name) {
    return shown_text::ofLabel(parent->findChild<QLabel*>(QLatin1String(name)));
}

// Paints everything the host holds, then the widget's tool tip as Qt shows it.
void renderWithToolTip(QWidget* host, QWidget* widget) {
    host->grab();
    if (!widget || widget->toolTip().isEmpty()) return;
    const QPoint at = widget->mapToGlobal(QPoint(2, 2));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), at);
    QApplication::sendEvent(widget, &help);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) w->grab();
    QToolTip::hideText();
}

const Row kRows[] = {
    {"tile name", true,
     [](QWidget* host, const QString& name) {
         auto* tile = new QWidget(host);
         tile->resize(640, 360);
         auto* ui = new CameraTileView(tile, false, false);
         ui->setName(name);
         tile->show();
         auto* label = tile->findChild<QLabel*>(QStringLiteral("name_label_"));
         return Probe{label, shown_text::ofLabel(label), label->toolTip()};
     }},
    {"room button", true,
     [](QWidget* host, const QString& name) {
         auto* bar = new RoomListBar(host);
         bar->resize(300, 400);
         RoomInfo room;
         room.id = QStringLiteral("100001");
         room.name = name;
         bar->addRoom(room);
         bar->show();
         auto* button = bar->findChild<QPushButton*>(room.id);
         return Probe{button, shown_text::withoutMnemonics(button->text()), button->toolTip()};
     }},
    {"user name", true,
     [](QWidget* host, const QString& name) {
         auto* window = new QWidget(host);
         auto* ui = new MainWindowUI(window);
         ui->setStatus(MainWindowUI::NoDevice);  // the title bar's user strip shows
         ui->setUser(name, QString());
         window->show();
         auto* label = window->findChild<QLabel*>(QStringLiteral("user_name_"));
         return Probe{label, shown_text::ofLabel(label), label->toolTip()};
     }},
    {"message box", false,
     [](QWidget* host, const QString& name) {
         auto* box = new MMessageBox(host);
         QTimer::singleShot(0, box, [box] { box->done(0); });
         box->exec(name, name);
         const QString head = labelText(box, "msg_head_");
         const QString body = labelText(box, "msg_body_");
         return Probe{nullptr, head == body ? body : head + QStringLiteral(" | ") + body, QString()};
     }},
    {"country entry", false,
     [](QWidget* host, const QString& name) {
         const QJsonObject country{{QStringLiteral("countryCode"), QStringLiteral("XX")},
                                   {QStringLiteral("machineCode"), QStringLiteral("xx")},
                                   {QStringLiteral("name"), name}};
         const QJsonObject conf{
             {QStringLiteral("result"), QStringLiteral("ok")},
             {QStringLiteral("code"), 0},
             {QStringLiteral("data"), QJsonObject{{QStringLiteral("asia"), QJsonArray{QJsonArray{country}}}}}};
         ClientConfig::instance().parseCountries(QJsonDocument(conf));
         auto* menu = new FaceMenu(host);
         const QList<QAction*> entries = menu->findChild<QMenu*>(QStringLiteral("QMenuCountry"))->actions();
         ClientConfig::instance().resetForTest();
         if (entries.isEmpty()) return Probe{};
         return Probe{nullptr, shown_text::withoutMnemonics(entries.first()->text()), QString()};
     }},
    {"hover tip", false,
     [](QWidget* host, const QString& name) {
         auto* tip = new ULOToolTip(host);
         tip->setTitle(name);
         tip->setContent(name);
         tip->showNear(host);
         return Probe{nullptr, tip->title() == tip->content() ? tip->title() : tip->content(), QString()};
     }},
    {"screenshot pop-up", false,
     [](QWidget* host, const QString& name) {
         QImage picture(64, 36, QImage::Format_RGB32);
         picture.fill(Qt::gray);
         auto* popup = new PhotoSnapshot(QPixmap::fromImage(picture), name, host, host);
         popup->show();
         return Probe{nullptr, popup->text(), QString()};
     }},
};

}  // namespace

TEST(PeerText, NamesShowLiterallyAndLoadNothing) {
    WindowTestEnv env;
    // A picture on disk that markup in a name points at.
    const QString picture = env.dir.path() + QStringLiteral("/peer.png");
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(picture));
    FileOpenWatch watch(picture);
    ASSERT_TRUE(watch.isWatching());

    const QString names[] = {
        QStringLiteral("<img src=\"%1\">").arg(picture),
        QStringLiteral("<b>Kids</b> & <i>Guests</i><img src=\"file://%1\" width=40 height=40>").arg(picture),
        QStringLiteral("Tom &amp; Jerry &lt;3"),
        QStringLiteral("Living room"),
    };
    for (const Row& row : kRows) {
        for (const QString& name : names) {
            SCOPED_TRACE(std::string(row.where) + ": " + name.toStdString());
            QWidget host;
            host.resize(900, 600);
            host.show();
            const int opensBefore = watch.opens();
            const Probe probe = row.show(&host, name);
            renderWithToolTip(&host, probe.widget);
            EXPECT_EQ(watch.opens(), opensBefore) << "the picture was read";

            // Long enough names may end in "…" where they are cut; what is
            // shown is still the name's own characters.
            QString shown = probe.shown;
            if (shown.endsWith(QChar(0x2026)) && shown != name) {
                shown.chop(1);
                EXPECT_TRUE(name.startsWith(shown)) << qPrintable(probe.shown);
            } else {
                EXPECT_EQ(shown, name);
            }
            if (row.hasToolTip) {
                EXPECT_EQ(shown_text::asAutoText(probe.toolTip), name);
            }
        }
    }
}

// The left bar is narrow: a long room name ends in "…" inside its button, with
// the window's own style sheet, and shows whole in the tool tip; names that
// fit are left alone.
TEST(RoomListBar, LongRoomNamesEndInAnEllipsisInsideTheBar) {
    WindowTestEnv env;
    QFile css(QStringLiteral(":/res/css/general.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    const QString sheetBefore = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));

    const QString longName = QStringLiteral("Living room by the big window");
    const QString chinese = QString::fromUtf8("客厅靠近大窗户的那个角落里的书架旁边");
    TestCameras cameras;
    cameras.add(QStringLiteral("1045823301"), longName);
    {
        QWidget window;
        auto* ui = new MainWindowUI(&window);
        window.resize(1200, 800);
        window.show();
        ui->setStatus(MainWindowUI::LoadingDevices);
        ui->setRoomList(makeRooms({{QStringLiteral("100001"), longName},
                                   {QStringLiteral("100002"), QStringLiteral("Garden")},
                                   {QStringLiteral("100003"), chinese}}),
                        QStringLiteral("1620000001"));
        ui->onDeviceListLoaded(cameras.list());
        QApplication::processEvents();

        struct Case {
            const char* id;
            QString name;
            bool cut;
        };
        const Case cases[] = {
            {"100001", longName, true}, {"100002", QStringLiteral("Garden"), false}, {"100003", chinese, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            auto* button = ui->cameraPage()->roomListBar()->findChild<QPushButton*>(QLatin1String(c.id));
            ASSERT_NE(button, nullptr);
            const QString shown = shown_text::withoutMnemonics(button->text());
            if (c.cut) {
                ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
                EXPECT_TRUE(c.name.startsWith(shown.chopped(1))) << qPrintable(shown);
            } else {
                EXPECT_EQ(shown, c.name);
            }
            EXPECT_EQ(shown_text::asAutoText(button->toolTip()), c.name);
            // The button needs no more room than it has for what it shows.
            EXPECT_LE(button->sizeHint().width(), button->width()) << qPrintable(shown);
            EXPECT_LE(button->geometry().right(), ui->cameraPage()->roomListBar()->width());
        }
    }
    qApp->setStyleSheet(sheetBefore);
}

// The rooms' bar is as wide as its names want, up to a bound: the usual
// names show whole in English and in Chinese at the window's first size, the
// grid starts right of the bar, and a long name is cut at the bound.
TEST(RoomListBar, UsualNamesShowWholeAndTheBarStaysWithinItsBound) {
    WindowTestEnv env;
    QFile css(QStringLiteral(":/res/css/general.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    const QString sheetBefore = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    const QString usual[] = {QStringLiteral("Living room"), QStringLiteral("Garden"), QStringLiteral("Kitchen"),
                             QStringLiteral("Children's room"), QString::fromUtf8("客厅")};
    for (const int language : {1, 0}) {
        SCOPED_TRACE(language == 1 ? "English" : "Chinese");
        ASSERT_TRUE(LanguageSwitcher::switchTo(language) || LanguageSwitcher::currentLanguage() == language);
        TestCameras cameras;
        cameras.add(QStringLiteral("1045823301"), usual[0]);
        QWidget window;
        auto* ui = new MainWindowUI(&window);
        window.resize(MainWindowUI::initialWindowSize(QSize(1280, 1024)));
        window.show();
        ui->setStatus(MainWindowUI::LoadingDevices);
        QList<QPair<QString, QString>> rooms;
        for (int i = 0; i < 5; ++i) rooms << qMakePair(QString::number(100001 + i), usual[i]);
        ui->setRoomList(makeRooms(rooms), QStringLiteral("1620000001"));
        ui->onDeviceListLoaded(cameras.list());
        QCoreApplication::processEvents();

        QWidget* bar = window.findChild<QWidget*>(QStringLiteral("left_bar_"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->width(), ui->cameraPage()->leftBarWidth());
        EXPECT_GE(bar->width(), MainWindowUI::kLeftBarWidth);
        EXPECT_LE(bar->width(), MainWindowUI::kLeftBarMaxWidth);
        for (QPushButton* button : ui->cameraPage()->roomListBar()->findChildren<QPushButton*>()) {
            const QString shown = shown_text::withoutMnemonics(button->text());
            EXPECT_FALSE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
            EXPECT_EQ(shown, shown_text::asAutoText(button->toolTip()));
            EXPECT_LE(button->mapTo(bar, QPoint(button->width(), 0)).x(), bar->width());
        }
        // The tiles begin right of the bar.
        ASSERT_FALSE(ui->cameraPage()->shownItems().isEmpty());
        EXPECT_GE(ui->cameraPage()->shownItems().first()->mapTo(&window, QPoint(0, 0)).x(), bar->width());
        saveShot(&window, QStringLiteral("rooms_bar_%1").arg(language));

        // A name longer than the bound allows is cut there.
        RoomInfo longRoom;
        longRoom.id = QStringLiteral("100010");
        longRoom.name = QStringLiteral("The long gallery along the south side of the house");
        ui->cameraPage()->roomListBar()->addRoom(longRoom);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->width(), MainWindowUI::kLeftBarMaxWidth);
        auto* cut = ui->cameraPage()->roomListBar()->findChild<QPushButton*>(longRoom.id);
        ASSERT_NE(cut, nullptr);
        EXPECT_TRUE(shown_text::withoutMnemonics(cut->text()).endsWith(QChar(0x2026)));
        EXPECT_GE(ui->cameraPage()->shownItems().first()->mapTo(&window, QPoint(0, 0)).x(), bar->width());
    }
    QCoreApplication::removeTranslator(LanguageSwitcher::appTranslator());
    qApp->setStyleSheet(sheetBefore);
}
