// The main window against the simulator's cloud: a completed sign-in leads to
// the camera page with the account's cameras by room; closing waits for the
// camera list to stop; a failing device list shows the network error page.
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/room_list_bar.h"
#include "controls/m_navigate_bar.h"
#include "page_sign_in.h"
#include "private_keyring.h"
#include "support/message_capture.h"
#include "support/sim_client_setup.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "vyaccount/credential_store.h"
#include "vyaccount/vy_account.h"
#include "window_test_support.h"

#include <QLabel>

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The process makes its D-Bus connection once: the Secret Service must be up
// before the first window looks for a cached account.
class KeyringEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        keyring = new PrivateKeyring();
        ASSERT_TRUE(keyring->isReady()) << qPrintable(keyring->error());
    }
    void TearDown() override {
        delete keyring;
        keyring = nullptr;
    }
    PrivateKeyring* keyring = nullptr;
};
::testing::Environment* const g_keyring = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

class MainWindowSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim_ = new SimProcess(); }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        // The client side is pointed at the simulator by each test, inside its
        // own working directory (the configuration caches are written there).
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        ASSERT_TRUE(sim_->control("POST", QStringLiteral("session"), {}, &session_) == 200);
        sim_->clearFaults();
        sim_->control("POST", QStringLiteral("cloud_fault"),
                      {{QStringLiteral("command"), QStringLiteral("/home/device_list")},
                       {QStringLiteral("mode"), QStringLiteral("clear")}});
    }
    void startList(MainWindow& w) {
        w.startDeviceList(session_.value(QLatin1String("userId")).toString(),
                          session_.value(QLatin1String("serviceToken")).toString(),
                          session_.value(QLatin1String("ssecurity")).toString());
    }
    static void confirmAll(MainWindow& w) {
        w.view()->setConfirmHandler([](const QString&, const QString&) { return 1; });
    }

    static SimProcess* sim_;
    QJsonObject session_;
};
SimProcess* MainWindowSim::sim_ = nullptr;

}  // namespace

TEST_F(MainWindowSim, SignedInAccountShowsItsCamerasByRoom) {
    WindowTestEnv env;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    MainWindow window;
    window.show();
    startList(window);
    EXPECT_EQ(window.view()->status(), MainWindowUI::LoadingDevices);
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::HasDevice; }, 20000));
    MainWindowUI* ui = window.view();
    ASSERT_NE(window.listManager(), nullptr);
    EXPECT_EQ(ui->tiles().size(), window.listManager()->cameraClients().size());
    EXPECT_GE(ui->tiles().size(), 5);

    // The account's rooms are on the left bar; choosing one keeps its cameras.
    const RoomList& rooms = window.listManager()->roomList();
    ASSERT_FALSE(rooms.isEmpty());
    auto* roomButton = ui->roomListBar()->findChild<QPushButton*>(rooms.at(0).id);
    ASSERT_NE(roomButton, nullptr);
    roomButton->click();
    ASSERT_FALSE(ui->roomTiles().isEmpty());
    for (ReVovovaWidget* t : ui->roomTiles()) EXPECT_EQ(ui->clientOf(t)->roomName(), rooms.at(0).name);
    ui->roomListBar()->findChild<QPushButton*>(QStringLiteral("all_1"))->click();
    ui->setGridMode(2);
    EXPECT_EQ(ui->navigateBar()->pageCount(), (ui->tiles().size() + 3) / 4);

    // Closing ends the camera sessions first; the window goes after that.
    confirmAll(window);
    ui->onClickQuitBtn();
    EXPECT_EQ(ui->status(), MainWindowUI::Exiting);
    EXPECT_TRUE(window.isQuitting());
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }, 20000));
}

// The account's list changes while the camera page shows: a camera taken
// off the list loses its tile at the next refresh, one put back gets a tile.
TEST_F(MainWindowSim, CamerasTakenOffAndPutBackOnTheListComeAndGo) {
    WindowTestEnv env;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    const QString did = QStringLiteral("1045823302");
    auto setListed = [&](bool listed) {
        return sim_->control("POST", QStringLiteral("camera"),
                             {{QStringLiteral("did"), did}, {QStringLiteral("listed"), listed}}) == 200;
    };
    MainWindow window;
    window.show();
    ASSERT_NE(window.listManager(), nullptr);
    window.listManager()->setRefreshInterval(300);
    startList(window);
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::HasDevice; }, 20000));
    MainWindowUI* ui = window.view();
    auto shown = [&] {
        for (ReVovovaWidget* t : ui->tiles())
            if (ui->clientOf(t) && ui->clientOf(t)->did() == did) return true;
        return false;
    };
    const int before = ui->tiles().size();
    ASSERT_TRUE(shown());

    ASSERT_TRUE(setListed(false));
    EXPECT_TRUE(waitFor([&] { return !shown() && ui->tiles().size() == before - 1; }, 10000));
    ASSERT_TRUE(setListed(true));
    EXPECT_TRUE(waitFor([&] { return shown() && ui->tiles().size() == before; }, 10000));
    EXPECT_EQ(ui->status(), MainWindowUI::HasDevice);

    setListed(true);
    confirmAll(window);
    ui->onClickQuitBtn();
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }, 20000));
}

// Close confirmed while the list is still loading: the manager stops, the
// window closes, and a list that arrives afterwards changes nothing.
TEST_F(MainWindowSim, CloseWhileTheListLoadsIgnoresALateList) {
    WindowTestEnv env;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    ASSERT_TRUE(sim_->setFault({{QStringLiteral("host"), QStringLiteral("api.io.vevodu.test")},
                                {QStringLiteral("mode"), QStringLiteral("hang")}}));
    MainWindow window;
    window.show();
    startList(window);
    QPointer<ReVovovaListMgr> mgr = window.listManager();
    ASSERT_TRUE(mgr);
    confirmAll(window);
    window.view()->onClickQuitBtn();
    EXPECT_EQ(window.view()->status(), MainWindowUI::Exiting);
    EXPECT_EQ(window.listManager(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, 5000));

    TestCameras cams;
    cams.add(QStringLiteral("late"));
    if (mgr) emit mgr->deviceListLoaded(cams.list());
    window.view()->onDeviceListLoaded(cams.list());
    EXPECT_EQ(window.view()->status(), MainWindowUI::Exiting);
    EXPECT_TRUE(window.view()->tiles().isEmpty());
    EXPECT_EQ(window.view()->hasDevicePage(), nullptr);
    sim_->clearFaults();
}

// A device list that keeps failing shows the network error page; Retry
// starts over with a new camera list.
TEST_F(MainWindowSim, DeviceListFailureShowsTheErrorPageAndRetryStartsOver) {
    WindowTestEnv env;
    MessageCapture messages;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    ASSERT_EQ(sim_->control("POST", QStringLiteral("cloud_fault"),
                            {{QStringLiteral("command"), QStringLiteral("/home/device_list")},
                             {QStringLiteral("mode"), QStringLiteral("code_error")}}),
              200);
    MainWindow window;
    window.show();
    startList(window);
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::NetError; }, 20000));
    EXPECT_TRUE(messages.contains(QStringLiteral("device list got fail")));
    QPointer<ReVovovaListMgr> first = window.listManager();

    window.view()->netErrorPage()->findChild<QPushButton*>(QStringLiteral("retry_login_btn_"))->click();
    EXPECT_TRUE(messages.contains(QStringLiteral("retry login")));
    EXPECT_EQ(window.view()->status(), MainWindowUI::LoginView);  // no cached account here
    EXPECT_NE(window.listManager(), first.data());
    // The old manager stopped and goes.
    EXPECT_TRUE(waitFor(
        [&] {
            flushDeferredDeletes();
            return first.isNull();
        },
        5000));
}

// A cached account signs in without the page and reaches the camera page;
// logging out with "remember" on forgets it, so the window and the next
// start show the sign-in view.
TEST_F(MainWindowSim, CachedAccountSignsInAndLogoutForgetsIt) {
    WindowTestEnv env;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    const PageCookies cookies = signInOnPage(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
    ASSERT_TRUE(cookies.ok());
    const QJsonObject record{{QStringLiteral("name"), QStringLiteral("Demo")},
                             {QStringLiteral("uid"), cookies.userId},
                             {QStringLiteral("pass_token"), cookies.passToken},
                             {QStringLiteral("user_icon"), QString()}};
    ASSERT_TRUE(CredentialStore::store(QLatin1String(MainWindow::kAccountKey), record));
    {
        MainWindow window;
        window.show();
        EXPECT_EQ(window.view()->status(), MainWindowUI::LoggingIn);
        ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::HasDevice; }, 20000))
            << window.view()->status();
        EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("user_name_"))->text().isEmpty());
        EXPECT_TRUE(AppInfoStore::instance().value(QStringLiteral("settings"), QStringLiteral("remember")).toBool());

        window.view()->setConfirmHandler([](const QString& text, const QString& title) {
            EXPECT_EQ(text, QStringLiteral("Are you sure to quit current account?"));
            EXPECT_EQ(title, QStringLiteral("Account Quit"));
            return 1;
        });
        window.view()->onClickLogoutBtn();
        EXPECT_EQ(window.view()->status(), MainWindowUI::LoggingOut);
        EXPECT_FALSE(
            AppInfoStore::instance().value(QStringLiteral("settings"), QStringLiteral("remember")).toBool(true));
        EXPECT_FALSE(CredentialStore::restore(QLatin1String(MainWindow::kAccountKey), nullptr));
        ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::LoginView; }, 20000));
        EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("user_name_"))->text().isEmpty());
        confirmAll(window);
        window.view()->onClickQuitBtn();
        ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, 20000));
    }
    MainWindow next;
    EXPECT_EQ(next.view()->status(), MainWindowUI::LoginView);
}

// The cached record of an account whose pass token no longer works ends in
// the sign-in view.
TEST_F(MainWindowSim, RefusedCachedAccountShowsTheSignInView) {
    WindowTestEnv env;
    MessageCapture messages;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    const QJsonObject record{{QStringLiteral("name"), QStringLiteral("Demo")},
                             {QStringLiteral("uid"), QStringLiteral("1620000001")},
                             {QStringLiteral("pass_token"), QStringLiteral("no-such-token")},
                             {QStringLiteral("user_icon"), QString()}};
    ASSERT_TRUE(CredentialStore::store(QLatin1String(MainWindow::kAccountKey), record));
    AppInfoStore::instance().setValue(QStringLiteral("settings"), QStringLiteral("remember"), true);
    MainWindow window;
    EXPECT_EQ(window.view()->status(), MainWindowUI::LoggingIn);
    EXPECT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::LoginView; }, 20000))
        << window.view()->status();
    EXPECT_TRUE(messages.contains(QStringLiteral("auto login failed, and goto web page")));
    CredentialStore::remove(QLatin1String(MainWindow::kAccountKey));
}
