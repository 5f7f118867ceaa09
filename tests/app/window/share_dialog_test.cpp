// The user menu's RTSP sharing dialog, offscreen: the choice kept per
// account, the copy buttons, the cameras' addresses, and a password that is
// shown only when asked and never written to the log.
#include "app/window/share_dialog.h"
#include "app/window/face_menu.h"
#include "app/window/language_switcher.h"
#include "app/window/main_window_ui.h"
#include "app/window/window_share.h"
#include "sharing/share_slug.h"
#include "test_cameras.h"
#include "utils/stored_settings.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A fixed password given to setCredentials; the address test's last check searches every captured
// log line for it, so any step that logged it would fail there.
const QString kPassword = QStringLiteral("Zq7pW2xK9mHsT4vB8nLc3dFe");

// Globals because qInstallMessageHandler takes a plain function pointer that cannot capture; g_log
// is null whenever no LogCapture lives.
QStringList* g_log = nullptr;
// The handler that was installed before the capture, reinstalled by the destructor.
QtMessageHandler g_previous = nullptr;

// Records the line, then passes it on, so test output still shows it; with no earlier handler the
// line is only recorded.
void keepLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_log) g_log->append(text);
    if (g_previous) g_previous(type, context, text);
}

// Every log line written while it lives.
struct LogCapture {
    // g_log is set before the handler goes in, so the first message after installing is already
    // kept.
    LogCapture() {
        g_log = &lines;
        g_previous = qInstallMessageHandler(keepLine);
    }
    // The earlier handler is restored before g_log is cleared; two captures at once would share
    // the same globals.
    ~LogCapture() {
        qInstallMessageHandler(g_previous);
        g_log = nullptr;
    }
    QStringList lines;
};

// Takes each copy button's left edge halfway down, in dialog coordinates. It keeps the buttons
// whose point lies within the field's rows and right of its last column, and picks the leftmost of
// them. Example: field at x 10..200, y 40..63, and buttons at x 210 and 260 on that row: both
// qualify, 210 is returned. It returns null when none qualify.
QPushButton* copyButtonOf(ShareDialog* dialog, QLineEdit* field) {
    // The copy button sits on the same row, right of its field.
    QPushButton* best = nullptr;
    // Every copy button carries this one object name, so the position, not the name, tells them
    // apart.
    for (QPushButton* b : dialog->findChildren<QPushButton*>(QStringLiteral("share_copy_btn_"))) {
        const QPoint at = b->mapTo(dialog, QPoint(0, b->height() / 2));
        const QRect f(field->mapTo(dialog, QPoint(0, 0)), field->size());
        if (at.y() >= f.top() && at.y() <= f.bottom() && at.x() > f.right() &&
            (!best || b->mapTo(dialog, QPoint()).x() < best->mapTo(dialog, QPoint()).x()))
            best = b;
    }
    return best;
}

}  // namespace

TEST(ShareDialog, ChoiceIsKeptPerAccountAndAnnounced) {
    WindowTestEnv env;
    const QString alice = QStringLiteral("100001"), bob = QStringLiteral("100002");
    {
        ShareDialog dialog(alice);
        QSignalSpy changed(&dialog, &ShareDialog::sharingChanged);
        auto* on = dialog.findChild<QCheckBox*>(QStringLiteral("share_on_"));
        auto* network = dialog.findChild<QRadioButton*>(QStringLiteral("share_network_"));
        auto* local = dialog.findChild<QRadioButton*>(QStringLiteral("share_local_"));
        ASSERT_TRUE(on && network && local);
        EXPECT_FALSE(on->isChecked());
        EXPECT_TRUE(local->isChecked());
        // The place can be chosen only while sharing is on.
        EXPECT_FALSE(network->isEnabled());  // no place to choose while off

        on->click();
        ASSERT_EQ(changed.size(), 1);
        // The signal carries (on, network): switched on with the local choice gives {true, false}.
        EXPECT_EQ(changed.at(0), (QVariantList{true, false}));
        EXPECT_TRUE(network->isEnabled());
        network->click();
        ASSERT_EQ(changed.size(), 2);
        EXPECT_EQ(changed.at(1), (QVariantList{true, true}));
        // The network choice binds every interface, the local one only the loopback.
        EXPECT_EQ(ShareDialog::listenAddress(true), QStringLiteral("0.0.0.0"));
        EXPECT_EQ(ShareDialog::listenAddress(false), QStringLiteral("127.0.0.1"));
    }
    EXPECT_TRUE(StoredSettings::kShareOn.value(alice));
    EXPECT_TRUE(StoredSettings::kShareNetwork.value(alice));
    EXPECT_FALSE(StoredSettings::kShareOn.value(bob));
    EXPECT_FALSE(StoredSettings::kShareNetwork.value(bob));

    // Shown again as chosen; another account starts from its own choice.
    ShareDialog again(alice);
    EXPECT_TRUE(again.findChild<QCheckBox*>(QStringLiteral("share_on_"))->isChecked());
    EXPECT_TRUE(again.findChild<QRadioButton*>(QStringLiteral("share_network_"))->isChecked());
    ShareDialog other(bob);
    EXPECT_FALSE(other.findChild<QCheckBox*>(QStringLiteral("share_on_"))->isChecked());
    // Two clicks switch bob on and off again; bob ends false while alice's value is untouched, so
    // each account writes only its own setting.
    other.findChild<QCheckBox*>(QStringLiteral("share_on_"))->click();
    other.findChild<QCheckBox*>(QStringLiteral("share_on_"))->click();
    EXPECT_FALSE(StoredSettings::kShareOn.value(bob));
    EXPECT_TRUE(StoredSettings::kShareOn.value(alice));
}

TEST(ShareDialog, ListsAddressesAndCopiesEveryField) {
    WindowTestEnv env;
    LogCapture log;
    ShareDialog dialog(QStringLiteral("100001"));
    dialog.setCredentials(QStringLiteral("ulocamera"), kPassword);
    const QVector<ShareSlug::Camera> cameras{{QStringLiteral("7100"), QStringLiteral("Front Door")},
                                             {QStringLiteral("7200"), QStringLiteral("Garden")}};
    // 8554 becomes the port in every address below.
    dialog.setCameras(cameras, 8554);
    dialog.findChild<QCheckBox*>(QStringLiteral("share_on_"))->click();
    dialog.show();
    QApplication::processEvents();

    // Each camera gives two addresses, its name made into a path and the same path with /sd; with
    // the local choice the host is 127.0.0.1.
    const QStringList addresses{
        QStringLiteral("rtsp://127.0.0.1:8554/front-door"), QStringLiteral("rtsp://127.0.0.1:8554/front-door/sd"),
        QStringLiteral("rtsp://127.0.0.1:8554/garden"), QStringLiteral("rtsp://127.0.0.1:8554/garden/sd")};
    EXPECT_EQ(dialog.shownAddresses(), addresses);

    auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("share_user_"));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("share_password_"));
    ASSERT_TRUE(user && password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // In Password mode the shown text differs from the real one.
    EXPECT_NE(password->displayText(), kPassword);
    auto* show = dialog.findChild<QToolButton*>(QStringLiteral("share_show_btn_"));
    // The show button toggles: the first click reveals the password, the second hides it again.
    show->click();
    EXPECT_EQ(password->displayText(), kPassword);
    show->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    QList<QLineEdit*> fields{user, password};
    for (QLineEdit* f : dialog.findChildren<QLineEdit*>(QStringLiteral("share_address_"))) fields << f;
    // User, password and the four addresses: six fields, each with its own copy button.
    ASSERT_EQ(fields.size(), 2 + addresses.size());
    for (QLineEdit* field : fields) {
        // Cleared for each field so that a value left by the previous copy cannot pass.
        QApplication::clipboard()->clear();
        QPushButton* copy = copyButtonOf(&dialog, field);
        ASSERT_TRUE(copy) << field->text().toStdString();
        copy->click();
        // The password is copied in full even though it is hidden again by now.
        EXPECT_EQ(QApplication::clipboard()->text(), field->text());
    }

    // The network choice lists the addresses readers on the network use.
    dialog.findChild<QRadioButton*>(QStringLiteral("share_network_"))->click();
    // The network host is whatever the dialog reports, so the test compares with that and fixes no
    // address.
    const QString host = ShareDialog::readerHost(true);
    EXPECT_EQ(dialog.shownAddresses().first(), QStringLiteral("rtsp://%1:8554/front-door").arg(host));

    // This runs after every step, including copying the password, so none of them may have logged
    // it.
    for (const QString& line : log.lines) EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
}

TEST(ShareDialog, OpensFromTheUserMenuWithTheAccountsCameras) {
    WindowTestEnv env;
    TestCameras cams;
    cams.add(QStringLiteral("7100"));
    cams.add(QStringLiteral("7200"));
    QWidget window;
    // Owned by window and deleted with it.
    auto* ui = new MainWindowUI(&window);
    window.resize(1200, 800);
    window.show();
    // The account is set before the device list, so the dialog opens for 100001.
    ui->setRoomList(makeRooms({}), QStringLiteral("100001"));
    ui->setStatus(MainWindowUI::LoadingDevices);
    ui->onDeviceListLoaded(cams.list());

    QAction* entry = ui->faceMenu()->findChild<QAction*>(QStringLiteral("QMenuShare"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), QStringLiteral("Share cameras (RTSP)"));
    entry->trigger();
    auto* dialog = window.findChild<ShareDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    QVector<ShareSlug::Camera> cameras;
    // The expected addresses go through ShareSlug::forCameras with the same ids and names, so the
    // test does not restate how names become paths.
    for (AbstractCameraSession* c : cams.list()) cameras.append({c->did(), c->name()});
    const QHash<QString, QString> slugs = ShareSlug::forCameras(cameras);
    QStringList expected;
    for (const ShareSlug::Camera& c : cameras)
        expected << QStringLiteral("rtsp://127.0.0.1:8554/") + slugs.value(c.deviceId)
                 << QStringLiteral("rtsp://127.0.0.1:8554/") + slugs.value(c.deviceId) + QStringLiteral("/sd");
    EXPECT_EQ(dialog->shownAddresses(), expected);
    // One dialog at a time.
    entry->trigger();
    // A second trigger leaves a single dialog under the window.
    EXPECT_EQ(window.findChildren<ShareDialog*>().size(), 1);

    // In the program's look, in Chinese and in English.
    QFile css(QStringLiteral(":/res/css/general.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    window.setStyleSheet(QString::fromUtf8(css.readAll()));
    // By the checks that follow, 0 gives the Chinese texts and 1 the English ones.
    ASSERT_TRUE(LanguageSwitcher::switchTo(1));
    ASSERT_TRUE(LanguageSwitcher::switchTo(0));
    // Lets the language change reach the widgets before their texts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(entry->text(), QStringLiteral("共享摄像机 (RTSP)"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("msg_head_"))->text(), QStringLiteral("共享摄像机 (RTSP)"));
    EXPECT_EQ(dialog->findChild<QRadioButton*>(QStringLiteral("share_local_"))->text(), QStringLiteral("仅本机"));
    saveShot(dialog, QStringLiteral("share_dialog_zh"));
    ASSERT_TRUE(LanguageSwitcher::switchTo(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->findChild<QRadioButton*>(QStringLiteral("share_local_"))->text(),
              QStringLiteral("This computer only"));
    saveShot(dialog, QStringLiteral("share_dialog_en"));
    // The language goes back to 0 and the translator is removed, so later tests in this process
    // start without it.
    EXPECT_TRUE(LanguageSwitcher::switchTo(0));
    QCoreApplication::removeTranslator(LanguageSwitcher::appTranslator());
    dialog->close();
}
