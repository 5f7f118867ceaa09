// The main window's pages and transitions, offscreen: which page each status
// shows, how pages go, the controller's reactions to the account and the
// camera list, logout and the language switch.
#include "app/window/main_window.h"
#include "app/tile/tile_health_switch.h"
#include "app/window/face_menu.h"
#include "app/window/language_switcher.h"
#include "app/window/main_window_ui.h"
#include "app/window/room_list_bar.h"
#include "app/window/title_bar.h"
#include "app/window/view_mode_list_widget.h"
#include "app/window/view_mode_widget.h"
#include "app/window/web_address.h"
#include "controls/browser_web_view.h"
#include "support/message_capture.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "utils/stored_settings.h"
#include "vyaccount/credential_store.h"
#include "vyaccount/vy_account.h"
#include "window_test_support.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

TEST(MainWindowUI, InitialWindowSize) {
    struct Case {
        QSize screen, want;
    };
    const Case cases[] = {
        {{1920, 1080}, {1297, 810}},
        {{2560, 1440}, {1777, 1080}},
        {{1280, 800}, {1100, 700}},
        {{1080, 1920}, {1080, 687}},
    };
    for (const Case& c : cases) EXPECT_EQ(MainWindowUI::initialWindowSize(c.screen), c.want) << c.screen.width();
}

// Each status shows exactly its page; a page that goes is deleted later, not
// at once (its own button may have started the change); the user strip of
// the title bar shows only with the camera list.
TEST(MainWindowUI, StatusShowsItsPageAndDropsTheOthersLater) {
    WindowTestEnv env;
    QWidget window;
    auto* ui = new MainWindowUI(&window);
    window.show();
    QSignalSpy initPage(ui, &MainWindowUI::initLoginPage_s);
    QSignalSpy loginByWeb(ui, &MainWindowUI::toLoginByWeb);

    struct Row {
        MainWindowUI::Status status;
        bool loading, noDev, hasDev, netErr, strip, login;
    };
    const Row rows[] = {
        {MainWindowUI::Initializing, true, false, false, false, false, false},
        {MainWindowUI::LoginView, false, false, false, false, false, true},
        {MainWindowUI::LoggingIn, true, false, false, false, false, false},
        {MainWindowUI::LoadingDevices, true, false, false, false, false, false},
        {MainWindowUI::NoDevice, false, true, false, false, true, false},
        {MainWindowUI::HasDevice, false, false, true, false, true, false},
        {MainWindowUI::NetError, false, false, false, true, false, false},
        {MainWindowUI::LoginView, false, false, false, false, false, true},
        {MainWindowUI::LoggingOut, true, false, false, false, false, false},
        {MainWindowUI::Exiting, true, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        const QList<QPointer<QWidget>> before = {ui->loadingPage(), ui->noDevicePage(), ui->hasDevicePage(),
                                                 ui->netErrorPage()};
        ui->setStatus(r.status);
        SCOPED_TRACE(int(r.status));
        // The sign-in view is created on its first request, queued.
        if (r.login) waitFor([&] { return ui->loginView() != nullptr; }, 2000);
        EXPECT_EQ(ui->status(), r.status);
        EXPECT_EQ(ui->loadingPage() != nullptr, r.loading);
        EXPECT_EQ(ui->noDevicePage() != nullptr, r.noDev);
        EXPECT_EQ(ui->hasDevicePage() != nullptr, r.hasDev);
        EXPECT_EQ(ui->netErrorPage() != nullptr, r.netErr);
        EXPECT_EQ(!ui->titleBar()->customArea()->isHidden(), r.strip);
        EXPECT_EQ(ui->loginView() && !ui->loginView()->isHidden(), r.login);
        // Pages that left are still there until deferred deletions run.
        QList<QPointer<QWidget>> left;
        const QList<QWidget*> now = {ui->loadingPage(), ui->noDevicePage(), ui->hasDevicePage(), ui->netErrorPage()};
        for (int i = 0; i < before.size(); ++i)
            if (before[i] && before[i] != now[i]) left << before[i];
        for (const auto& p : left) EXPECT_FALSE(p.isNull());
        flushDeferredDeletes();
        for (const auto& p : left) EXPECT_TRUE(p.isNull());
    }
    // The first sign-in view asks for the page; once the page has reported
    // itself ready, showing the view again starts the web sign-in at once.
    waitFor([&] { return loginByWeb.count() >= 1; }, 2000);
    EXPECT_EQ(initPage.count(), 1);
    EXPECT_GE(loginByWeb.count(), 1);
}

TEST(MainWindowUI, SameStatusTwiceKeepsThePage) {
    WindowTestEnv env;
    QWidget window;
    auto* ui = new MainWindowUI(&window);
    ui->setStatus(MainWindowUI::NetError);
    QPointer<QWidget> page = ui->netErrorPage();
    ui->setStatus(MainWindowUI::NetError);
    flushDeferredDeletes();
    EXPECT_FALSE(page.isNull());
    EXPECT_EQ(ui->netErrorPage(), page.data());
}

TEST(MainWindow, DeviceListFailureWhileTheSignInViewShowsIsIgnored) {
    WindowTestEnv env;
    MessageCapture messages;
    MainWindow window;
    ASSERT_EQ(window.view()->status(), MainWindowUI::LoginView);
    window.onGotDevListFail(1);
    EXPECT_EQ(window.view()->status(), MainWindowUI::LoginView);
    EXPECT_EQ(window.view()->netErrorPage(), nullptr);
    EXPECT_TRUE(messages.contains(QStringLiteral("ignore dev list error event for invalid status:2")));

    // In a list status the same failure shows the network error page.
    window.view()->setStatus(MainWindowUI::LoadingDevices);
    window.onGotDevListFail(1);
    EXPECT_EQ(window.view()->status(), MainWindowUI::NetError);
}

TEST(MainWindow, AccountEventsMoveThroughTheStatuses) {
    WindowTestEnv env;
    MessageCapture messages;
    MainWindow window;
    emit window.vyAccount()->loggedIn(QStringLiteral("1620000001"));
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::LoggingIn; }, 2000));
    emit window.vyAccount()->networkError(QNetworkReply::HostNotFoundError);
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::NetError; }, 2000));
    emit window.vyAccount()->cacheLoginFailed();
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::LoginView; }, 2000));
    EXPECT_TRUE(messages.contains(QStringLiteral("auto login failed, and goto web page")));
}

// The keyring asks the user to unlock it and the prompt stays open: the
// signed-in account goes on at once, a logout asked for meanwhile runs on its
// own (not from within the store), and its removal reaches the keyring after
// the store, once the store's bound has passed; a store answered after that
// is removed again.
TEST(MainWindow, StoringTheAccountWaitsForNoKeyringPrompt) {
    WindowTestEnv env;
    MessageCapture messages;
    struct Asked {
        CredentialStore::Operation op;
        int loopLevel;
        CredentialStore::Answer answer;
    };
    QList<Asked> asked;
    CredentialStore::setAnswerTimeoutMsForTest(300);
    CredentialStore::setKeyringForTest(
        [&asked](CredentialStore::Operation op, const QString&, const QString&, CredentialStore::Answer answer) {
            // Nothing cached; every other request waits for the prompt.
            if (op == CredentialStore::Operation::Read) return answer(false, QString(), QStringLiteral("no entry"));
            asked.append({op, QThread::currentThread()->loopLevel(), std::move(answer)});
        });
    auto count = [&asked](CredentialStore::Operation op) {
        return int(std::count_if(asked.begin(), asked.end(), [op](const Asked& a) { return a.op == op; }));
    };
    {
        MainWindow window;
        window.view()->setConfirmHandler([](const QString&, const QString&) { return 1; });
        ASSERT_EQ(window.view()->status(), MainWindowUI::LoginView);
        emit window.vyAccount()->loggedIn(QStringLiteral("1620000001"));
        emit window.vyAccount()->userCardGot(QStringLiteral("Demo"), QString());
        bool logoutRan = false;
        QString shownAtLogout;
        QMetaObject::invokeMethod(
            window.view(),
            [&] {
                logoutRan = true;
                shownAtLogout = window.findChild<QLabel*>(QStringLiteral("user_name_"))->text();
                window.view()->onClickLogoutBtn();
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(waitFor([&] { return logoutRan; }, 5000));
        EXPECT_EQ(count(CredentialStore::Operation::Write), 1);
        // The user was shown before the keyring said anything, and the logout
        // came after that.
        EXPECT_EQ(shownAtLogout, QStringLiteral("Demo"));
        EXPECT_FALSE(
            AppInfoStore::instance().value(QStringLiteral("settings"), QStringLiteral("remember")).toBool(true));
        EXPECT_EQ(count(CredentialStore::Operation::Delete), 0) << "the removal overtook the store";
        // Past the bound the store is given up with its warning, and the
        // removal goes to the keyring all the same, at the same level as the
        // store, not inside it.
        EXPECT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("Storing failed:")); }, 5000));
        ASSERT_TRUE(waitFor([&] { return count(CredentialStore::Operation::Delete) == 1; }, 5000));
        EXPECT_EQ(asked.last().loopLevel, asked.first().loopLevel);
        CredentialStore::Answer removal = asked.last().answer;
        removal(true, QString(), QString());

        // The prompt is answered at last and the store lands after the
        // removal: the record is removed again.
        CredentialStore::Answer store = asked.first().answer;
        store(true, QString(), QString());
        ASSERT_TRUE(waitFor([&] { return count(CredentialStore::Operation::Delete) == 2; }, 5000));
        removal = asked.last().answer;
        removal(true, QString(), QString());
        EXPECT_FALSE(CredentialStore::removalPending(QLatin1String(MainWindow::kAccountKey)));
    }
    CredentialStore::setKeyringForTest(nullptr);
    CredentialStore::setAnswerTimeoutMsForTest(0);
}

// Switching the language retranslates what is on screen at once, and the
// choice is saved for the next start.
TEST(MainWindow, LanguageSwitchRetranslatesVisibleTexts) {
    WindowTestEnv env;
    ASSERT_TRUE(LanguageSwitcher::switchTo(1));
    MainWindow window;
    window.show();
    MainWindowUI* ui = window.view();
    ui->setStatus(MainWindowUI::NoDevice);

    auto noDev = [&] { return ui->noDevicePage()->findChild<QLabel*>(QStringLiteral("no_dev_label_"))->text(); };
    auto store = [&] { return ui->noDevicePage()->findChild<QPushButton*>(QStringLiteral("goto_vendu_btn_"))->text(); };
    auto mode = [&] { return ui->viewModeWidget()->listWidget()->item(1)->text(); };
    auto closeTip = [&] { return window.findChild<QPushButton*>(QStringLiteral("close_btn_"))->toolTip(); };
    const QString enNoDev = noDev();
    const QStringList english = {enNoDev, store(), mode(), closeTip()};
    EXPECT_EQ(enNoDev, QStringLiteral("No camera yet. Get one at the store."));
    saveShot(&window, QStringLiteral("no_device_en"));
    EXPECT_EQ(mode(), QStringLiteral("4 cameras"));

    ASSERT_TRUE(LanguageSwitcher::switchTo(0));
    QCoreApplication::processEvents();
    const QStringList chinese = {noDev(), store(), mode(), closeTip()};
    for (int i = 0; i < english.size(); ++i) EXPECT_NE(english[i], chinese[i]) << i;
    EXPECT_EQ(mode(), QStringLiteral("4 画面"));
    saveShot(&window, QStringLiteral("no_device_zh"));
    EXPECT_EQ(ClientConfig::instance().settings().language, 0);
    EXPECT_FALSE(LanguageSwitcher::switchTo(0));  // already the current one

    // The choice reached the local configuration.
    ClientConfig::instance().settings().language = 1;
    ClientConfig::instance().loadLocalConfig();
    EXPECT_EQ(ClientConfig::instance().settings().language, 0);
    // The language on screen wins over a configuration that says otherwise
    // (the start-up may have chosen it from the system locale).
    ClientConfig::instance().settings().language = 1;
    EXPECT_EQ(LanguageSwitcher::currentLanguage(), 0);
    EXPECT_FALSE(LanguageSwitcher::switchTo(0));
    EXPECT_EQ(ui->faceMenu()->languageMenu()->title(), QStringLiteral("语言：中文"));
    QCoreApplication::removeTranslator(LanguageSwitcher::appTranslator());
}

// The store address may come from the settings file: like the download
// address, only https is opened.
TEST(MainWindowUI, StoreButtonOpensOnlyAnHttpsAddress) {
    WindowTestEnv env;
    QList<QUrl> opened;
    WebAddress::setOpenerForTest([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QWidget window;
    auto* ui = new MainWindowUI(&window);
    window.show();
    ui->setStatus(MainWindowUI::NoDevice);
    auto* button = ui->noDevicePage()->findChild<QPushButton*>(QStringLiteral("goto_vendu_btn_"));
    ASSERT_NE(button, nullptr);
    struct Case {
        const char* address;
        bool opens;
    };
    for (const Case c : {Case{"http://store.vevodu.test/", false}, Case{"https://store.vevodu.test/shop", true}}) {
        opened.clear();
        AppInfoStore::instance().setValue(QStringLiteral("settings"), QStringLiteral("store_url"),
                                          QLatin1String(c.address));
        button->click();
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.address;
    }
    AppInfoStore::instance().remove(QStringLiteral("settings"), QStringLiteral("store_url"));
    WebAddress::setOpenerForTest([](const QUrl&) { return false; });
}

// The user menu's health entry and the window's toggle (for a key) turn the
// figures over every tile on and off, remembered, and the entry follows
// whichever was used; in Chinese the entry is translated.
TEST(MainWindow, TheHealthOverlayEntryAndTheToggleTurnOneRememberedSwitch) {
    WindowTestEnv env;
    LanguageSwitcher::switchTo(1);
    MainWindow window;
    QAction* entry = window.view()->faceMenu()->healthAction();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Stream health overlay"));
    ASSERT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());

    entry->trigger();
    EXPECT_TRUE(TileHealthSwitch::instance().isOn());
    EXPECT_TRUE(StoredSettings::kHealthOverlay.value());
    window.toggleHealthOverlay();
    EXPECT_FALSE(TileHealthSwitch::instance().isOn());
    EXPECT_FALSE(StoredSettings::kHealthOverlay.value());
    EXPECT_FALSE(entry->isChecked());
    window.toggleHealthOverlay();
    EXPECT_TRUE(entry->isChecked());

    ASSERT_TRUE(LanguageSwitcher::switchTo(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(entry->text(), QStringLiteral("视频健康信息"));
    QCoreApplication::removeTranslator(LanguageSwitcher::appTranslator());
    TileHealthSwitch::instance().setOn(false);
}

// The window paints its own background from the program's style sheet,
// which finds it by its object name.
TEST(MainWindow, TheStyleSheetPaintsTheWindowBackground) {
    WindowTestEnv env;
    MainWindow window;
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindow"));
    QFile css(QStringLiteral(":/res/css/general.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    window.setStyleSheet(QString::fromUtf8(css.readAll()));
    window.resize(400, 300);
    window.ensurePolished();
    QImage image(window.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Only the window itself: its pages and bars are left out.
    window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    EXPECT_EQ(image.pixel(200, 150), qRgb(0x14, 0x17, 0x1C));
}
