// The window in Chinese, with the translators the program installs for a
// Chinese configuration: every text its pages, tiles, bars, menus, tool tips
// and placeholders show is translated. A text that keeps Latin letters after
// the translation is missing from the translation files; only what the
// account and its cameras name (cameras, rooms, the account) may keep them,
// and a short list of what Chinese writes in Latin letters too.
#include "app/startup.h"
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/window/face_menu.h"
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "camera/session/play_error.h"
#include "controls/tool_tip_event_filter.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "test_cameras.h"
#include "utils/client_config.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the account and its cameras name: shown as they come, in any script.
const char* const kCameras[] = {"Front door", "Hallway", "Nursery", "Study", "Porch",
                                "Garage",     "Kitchen", "Attic",   "Shed"};
const char* const kRooms[] = {"Living room", "Garden"};
const char* const kAccount = "Mia Chen";
// What Chinese shows in Latin letters too: the program's own name, the
// language menu's name of English, the key printed on the keyboard, the
// unit of the data rate and the name of the protocol cameras are shared by.
const char* const kKept[] = {"Dezed Ovuvaz", "English", "Ctrl", "KB/S", "MB/S", "GB/S", "RTSP"};

QStringList exceptions() {
    QStringList all;
    for (const char* c : kCameras) all << QLatin1String(c);
    for (const char* r : kRooms) all << QLatin1String(r);
    all << QLatin1String(kAccount);
    for (const char* k : kKept) all << QLatin1String(k);
    return all;
}

QString plain(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The texts with Latin letters left, each with where it shows.
class LatinTexts {
public:
    QStringList found;
    QStringList seen;  // every text looked at

    void check(const QObject* where, const char* what, const QString& text) {
        if (!text.isEmpty() && !seen.contains(text)) seen << text;
        QString rest = plain(text);
        static const QStringList kept = exceptions();
        for (const QString& d : kept) rest.remove(d);
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        if (!rest.contains(latin)) return;
        const QString entry =
            QStringLiteral("%1 \"%2\" %3: \"%4\"")
                .arg(QLatin1String(where->metaObject()->className()), where->objectName(), QLatin1String(what), text);
        if (!found.contains(entry)) found << entry;
    }

    void menu(const QMenu* m) {
        check(m, "title", m->title());
        for (const QAction* a : m->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            check(a, "action", a->text());
            if (a->menu()) menu(a->menu());
        }
    }

    // Root and what shows in it, its menus (shown or not) and the bubbles
    // of its tool tips (shown as the pointer enters their widget).
    void walk(QWidget* root) {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : qAsConst(widgets)) {
            if (auto* m = qobject_cast<QMenu*>(w)) menu(m);
            if (!w->isVisible()) continue;
            if (w->isWindow()) check(w, "window title", w->windowTitle());
            check(w, "tool tip", w->toolTip());
            if (auto* l = qobject_cast<QLabel*>(w)) check(l, "text", l->text());
            if (auto* b = qobject_cast<QAbstractButton*>(w)) check(b, "text", b->text());
            if (auto* e = qobject_cast<QLineEdit*>(w)) check(e, "placeholder", e->placeholderText());
            if (auto* list = qobject_cast<QListWidget*>(w))
                for (int i = 0; i < list->count(); ++i) check(list, "item", list->item(i)->text());
            for (const QAction* a : w->actions())
                if (!a->isSeparator() && a->isVisible()) check(a, "action", a->text());
        }
        for (auto* filter : root->findChildren<tooltips::ToolTipEventFilter*>()) {
            auto* target = qobject_cast<QWidget*>(filter->parent());
            if (!target || !target->isVisible()) continue;
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(target, &enter);
            if (filter->tip()) {
                check(filter->tip(), "tip title", filter->tip()->title());
                check(filter->tip(), "tip text", filter->tip()->content());
            }
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(target, &leave);
        }
    }
};

// The walk looked at these texts (their translations): it reached what it
// is meant to check.
void expectSeen(const LatinTexts& latin, const char* context, std::initializer_list<const char*> sources) {
    for (const char* source : sources)
        EXPECT_TRUE(latin.seen.contains(QCoreApplication::translate(context, source))) << context << ": " << source;
}

std::string report(const QStringList& found) {
    return found.join(QLatin1Char('\n')).toStdString();
}

class ChineseTexts : public ::testing::Test {
protected:
    // The program's start-up with a configuration that chose Chinese.
    static void SetUpTestSuite() {
        config_ = new TempWorkDir;
        before_ = QDir::currentPath();
        QDir::setCurrent(config_->path());
        QFile file(QString::fromLatin1(ClientConfig::kConfigFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"language": 0})");
        file.close();
        startup::installTranslations(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    static void TearDownTestSuite() {
        QDir::setCurrent(before_);
        delete config_;
        config_ = nullptr;
    }

    static TempWorkDir* config_;
    static QString before_;
};

TempWorkDir* ChineseTexts::config_ = nullptr;
QString ChineseTexts::before_;

}  // namespace

// The translators are the Chinese ones: a known text reads in Chinese.
TEST_F(ChineseTexts, TheProgramsChineseTranslatorsAreInstalled) {
    EXPECT_EQ(QCoreApplication::translate("CommonStringTable", "CST_LANGUAGE_CHINESE"), QStringLiteral("中文"));
    EXPECT_EQ(CameraTile::errorText(PlayError::kNetError).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
              false);
}

// The pages before the camera page: starting, signing in (and its refusal),
// the network error, an account without cameras, signing out.
TEST_F(ChineseTexts, TheSignInAndStatusPagesAreChinese) {
    WindowTestEnv env;
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    MainWindowUI* ui = window.view();
    LatinTexts latin;
    const MainWindowUI::Status statuses[] = {MainWindowUI::Initializing, MainWindowUI::LoginView,
                                             MainWindowUI::LoggingIn,    MainWindowUI::NetError,
                                             MainWindowUI::NoDevice,     MainWindowUI::LoggingOut};
    for (MainWindowUI::Status status : statuses) {
        ui->setStatus(status);
        if (status == MainWindowUI::LoginView) {
            ASSERT_TRUE(waitFor([&] { return ui->loginView() != nullptr; }, 2000));
            ui->showSignInRefused();
        }
        if (status == MainWindowUI::NoDevice) ui->setUser(QLatin1String(kAccount), QString());
        QCoreApplication::processEvents();
        latin.walk(&window);
        flushDeferredDeletes();
    }
    latin.menu(ui->faceMenu());
    EXPECT_TRUE(latin.found.isEmpty()) << report(latin.found);
    expectSeen(latin, "MainWindowUI",
               {"no camerar, please goto vendu.", "net error,click to retry.",
                "The account service refused the sign-in. Please sign in again."});
    expectSeen(latin, "FaceMenu", {"QMenuLogout"});
}

// The camera page with a tile in each state it rests in (playing and
// recording, asleep, offline, asking for the pin and refusing a wrong one,
// failed, stopped), the playing tile's bar, and each loading state.
TEST_F(ChineseTexts, TheCameraPageAndEveryTileStateAreChinese) {
    WindowTestEnv env;
    TempWorkDir clips;
    TestCameras cams;
    for (int i = 0; i < 9; ++i) {
        FakeTileCamera* c = cams.add(QString::number(1045823301 + i), QLatin1String(kRooms[i < 5 ? 0 : 1]));
        c->name_ = QLatin1String(kCameras[i]);
    }
    FakeTileCamera* asleep = static_cast<FakeTileCamera*>(cams.list().at(2));
    FakeTileCamera* pinned = static_cast<FakeTileCamera*>(cams.list().at(3));
    FakeTileCamera* offline = static_cast<FakeTileCamera*>(cams.list().at(4));
    asleep->powerOn_ = false;
    pinned->pin_ = true;
    offline->online_ = false;

    MainWindow window;
    window.resize(1400, 900);
    window.show();
    MainWindowUI* ui = window.view();
    ui->setUser(QLatin1String(kAccount), QString());
    ui->setStatus(MainWindowUI::LoadingDevices);
    ui->setRoomList(makeRooms({{QStringLiteral("100001"), QLatin1String(kRooms[0])},
                               {QStringLiteral("100002"), QLatin1String(kRooms[1])}}),
                    QStringLiteral("1620000001"));
    ui->onDeviceListLoaded(cams.list());
    ui->setGridMode(3);
    CameraPage* page = ui->cameraPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->roomTiles().size(), 9);
    auto tileOf = [&](int i) { return page->roomTiles().at(i); };
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(waitFor([&] { return tileOf(i)->ui() != nullptr; }, 2000));

    // Playing, with a clip running.
    CameraTile* playing = tileOf(0);
    FakeTileCamera* live = fakeOf(page, playing);
    live->frames.enqueue(QImage(320, 180, QImage::Format_RGB32));
    playing->ui()->playButton()->click();
    emit live->played(PlayStatus::Playing);
    playing->pullFrame();
    playing->setSnapshotDirectory(clips.path());
    playing->toggleRecording();
    ASSERT_EQ(playing->tileState(), TileState::Playing);
    // Refused with the wrong pin.
    CameraTile* pin = tileOf(3);
    ASSERT_EQ(pin->tileState(), TileState::AuthInput);
    // Failed with a network error, and with a camera's own error code.
    for (int t : {1, 5}) {
        tileOf(t)->ui()->playButton()->click();
        for (int i = 0; i < 12; ++i) emit fakeOf(page, tileOf(t))->failed(t == 1 ? PlayError::kNetError : -3);
        ASSERT_EQ(tileOf(t)->tileState(), TileState::Failed);
    }
    tileOf(6)->ui()->playButton()->click();
    emit fakeOf(page, tileOf(6))->failed(PlayError::kTooManyViewers);
    EXPECT_EQ(tileOf(2)->tileState(), TileState::Sleeping);
    EXPECT_EQ(tileOf(4)->tileState(), TileState::Offline);
    QCoreApplication::processEvents();

    LatinTexts latin;
    latin.walk(&window);
    // The pin panel's refusal. The digits go straight to the fields: the
    // window's keys would take them as grid keys first.
    for (int i = 0; i < 4; ++i)
        emit pin->findChild<QLineEdit*>(QStringLiteral("lineEditPin%1").arg(i))->textEdited(QString(QChar('2' + i)));
    ASSERT_EQ(fakeOf(page, pin)->plays.size(), 1);
    emit fakeOf(page, pin)->failed(PlayError::kWrongPin);
    ASSERT_TRUE(waitFor([&] { return pin->ui()->isAuthErrorVisible(); }, 2000));
    latin.walk(&window);
    // The playing tile's bar, shown while the pointer is over the tile.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(playing, &enter);
    ASSERT_TRUE(waitFor([&] { return playing->ui()->playButton() && playing->ui()->bottomBarShown(); }, 2000));
    latin.walk(&window);
    // Each state a tile passes through on its way to playing.
    CameraTile* stopped = tileOf(7);
    for (TileState s : {TileState::ReadingProperties, TileState::AuthingPin, TileState::Connecting,
                        TileState::Disconnecting, TileState::PreparingPlay, TileState::Stopped}) {
        stopped->ui()->setState(s);
        QCoreApplication::processEvents();
        latin.walk(&window);
    }
    latin.menu(ui->faceMenu());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != &window) latin.walk(top);
    playing->toggleRecording();
    EXPECT_TRUE(latin.found.isEmpty()) << report(latin.found);
    expectSeen(latin, "CameraTileView",
               {"Play", "Camera is sleep", "wakeup", "Click to retry", "Please enter the pin code", "Offline", "online",
                "Stop recording", "Reading properties...", "Authing pincode...", "Establishing a safe connection...",
                "Disconnecting...", "Preparing to play..."});
    expectSeen(latin, "CameraTile", {"net error", "up to max client to play", "Pin Code incorrect!"});
}
