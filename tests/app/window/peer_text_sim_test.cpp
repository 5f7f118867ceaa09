// The window against a simulator whose catalogue names a camera, a room and
// the account with markup that would load a picture from disk: after the
// automatic sign-in the names show literally on the tile's top bar, the room
// bar and the user strip, their tool tips show them literally too, and the
// picture is never read.
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/room_list_bar.h"
#include "controls/m_elided_label.h"
#include "page_sign_in.h"
#include "private_keyring.h"
#include "support/file_open_watch.h"
#include "support/shown_text.h"
#include "support/sim_client_setup.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "vyaccount/credential_store.h"
#include "window_test_support.h"

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

::testing::Environment* const g_keyring = ::testing::AddGlobalTestEnvironment(new PrivateKeyringEnvironment);

const QString kDid = QStringLiteral("1045823301");  // the front door, in the first room
const QString kRoom = QStringLiteral("100001");

// The built-in catalogue with the first account's nickname, the first room's
// name and the front door's name replaced.
bool writeCatalogue(const QString& path, const QString& nickname, const QString& room, const QString& camera) {
    QFile in(qEnvironmentVariable("ULO_SOURCE_DIR") + QStringLiteral("/tools/sim/catalogue.json"));
    if (!in.open(QIODevice::ReadOnly)) return false;
    QJsonObject catalogue = QJsonDocument::fromJson(in.readAll()).object();
    auto rename = [&catalogue](const char* list, const char* key, const QString& id, const char* field,
                               const QString& value) {
        QJsonArray items = catalogue.value(QLatin1String(list)).toArray();
        for (int i = 0; i < items.size(); ++i) {
            QJsonObject item = items.at(i).toObject();
            if (item.value(QLatin1String(key)).toString() != id) continue;
            item.insert(QLatin1String(field), value);
            items.replace(i, item);
        }
        catalogue.insert(QLatin1String(list), items);
    };
    rename("accounts", "user_id", QStringLiteral("1620000001"), "nickname", nickname);
    rename("rooms", "id", kRoom, "name", room);
    rename("cameras", "did", kDid, "name", camera);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(catalogue).toJson()) > 0;
}

// The tool tip of a widget as Qt shows it on hover.
void hover(QWidget* widget) {
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &help);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) w->grab();
    QToolTip::hideText();
}

// A name shown whole, or its beginning followed by "…".
void expectShows(const QString& shown, const QString& name) {
    if (shown != name) {
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
        EXPECT_TRUE(name.startsWith(shown.chopped(1))) << qPrintable(shown);
    }
}

}  // namespace

TEST(PeerTextSim, MarkupInNamesShowsLiterallyAfterTheAutomaticSignIn) {
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString picture = files.filePath(QStringLiteral("peer.png"));
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(picture));
    const QString nickname = QStringLiteral("<img src=\"%1\" width=90 height=20>Demo").arg(picture);
    const QString room = QStringLiteral("<b>Living</b> <img src=\"file://%1\"> room").arg(picture);
    const QString camera = QStringLiteral("<img src=\"%1\">Front &amp; door").arg(picture);
    const QString catalogue = files.filePath(QStringLiteral("catalogue.json"));
    ASSERT_TRUE(writeCatalogue(catalogue, nickname, room, camera));

    SimProcess sim({QStringLiteral("--catalogue"), catalogue});
    ASSERT_TRUE(sim.isReady()) << qPrintable(sim.error());
    WindowTestEnv env;
    ASSERT_EQ(connectClientToSim(sim), QString());
    FileOpenWatch watch(picture);
    ASSERT_TRUE(watch.isWatching());

    // Signed in once on the page; the window starts from the cached account,
    // whose record keeps the name the account's card gave then.
    const PageCookies cookies = signInOnPage(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
    ASSERT_TRUE(cookies.ok());
    const QJsonObject record{{QStringLiteral("name"), nickname},
                             {QStringLiteral("uid"), cookies.userId},
                             {QStringLiteral("pass_token"), cookies.passToken},
                             {QStringLiteral("user_icon"), QString()}};
    ASSERT_TRUE(CredentialStore::store(QLatin1String(MainWindow::kAccountKey), record));

    MainWindow window;
    window.show();
    MainWindowUI* ui = window.view();
    ASSERT_TRUE(waitFor([&] { return ui->status() == MainWindowUI::HasDevice; }, 20000)) << ui->status();
    auto* user = window.findChild<MElidedLabel*>(QStringLiteral("user_name_"));
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(waitFor([&] { return user->fullText() == nickname; }, 10000)) << qPrintable(user->fullText());
    ui->setGridMode(3);  // every tile shown, so every tile builds its view once the page shows

    QLabel* tileName = nullptr;
    // The page shows once the event loop comes round after the list.
    ASSERT_TRUE(waitFor([&] { return ui->hasDevicePage()->isVisible(); }, 5000));
    for (CameraTile* t : ui->cameraPage()->tiles())
        if (ui->cameraPage()->clientOf(t)->did() == kDid)
            tileName = t->findChild<QLabel*>(QStringLiteral("name_label_"));
    ASSERT_NE(tileName, nullptr);
    auto* roomButton = ui->cameraPage()->roomListBar()->findChild<QPushButton*>(kRoom);
    ASSERT_NE(roomButton, nullptr);
    QApplication::processEvents();
    saveShot(&window, QStringLiteral("peer_text_sim"));

    window.grab();
    for (QWidget* w : {static_cast<QWidget*>(user), static_cast<QWidget*>(tileName), static_cast<QWidget*>(roomButton)})
        hover(w);
    EXPECT_EQ(watch.opens(), 0) << "the picture a name points at was read";

    EXPECT_EQ(user->fullText(), nickname);
    EXPECT_EQ(user->textFormat(), Qt::PlainText);
    expectShows(user->text(), nickname);
    EXPECT_EQ(shown_text::asAutoText(user->toolTip()), nickname);

    EXPECT_EQ(tileName->textFormat(), Qt::PlainText);
    expectShows(tileName->text(), camera);
    EXPECT_EQ(shown_text::asAutoText(tileName->toolTip()), camera);

    expectShows(shown_text::withoutMnemonics(roomButton->text()), room);
    EXPECT_EQ(shown_text::asAutoText(roomButton->toolTip()), room);

    window.view()->setConfirmHandler([](const QString&, const QString&) { return 1; });
    ui->onClickQuitBtn();
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }, 20000));
}
