// The main window against the simulator's cloud: a completed sign-in leads to
// the camera page with the account's cameras by room; closing waits for the
// camera list to stop; a failing device list shows the network error page.
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/room_list_bar.h"
#include "camera/cloud/cloud_credentials.h"
#include "camera/session/camera_session.h"
#include "controls/m_navigate_bar.h"
#include "page_sign_in.h"
#include "private_keyring.h"
#include "support/message_capture.h"
#include "support/sim_client_setup.h"
#include "support/wait_for.h"
#include "utils/app_info_store.h"
#include "utils/vy_stat.h"
#include "vyaccount/account_endpoints.h"
#include "vyaccount/credential_store.h"
#include "vyaccount/vy_account.h"
#include "window_test_support.h"

#include <QEvent>
#include <QLabel>

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

::testing::Environment* const g_keyring = ::testing::AddGlobalTestEnvironment(new PrivateKeyringEnvironment);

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

// Calls back when the watched widget is hidden.
class HideWatch : public QObject {
public:
    HideWatch(QWidget* widget, std::function<void()> onHide) : onHide_(std::move(onHide)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) onHide_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onHide_;
};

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
    EXPECT_EQ(ui->cameraPage()->tiles().size(), window.listManager()->cameraClients().size());
    EXPECT_GE(ui->cameraPage()->tiles().size(), 5);

    // The account's rooms are on the left bar; choosing one keeps its cameras.
    const RoomList& rooms = window.listManager()->roomList();
    ASSERT_FALSE(rooms.isEmpty());
    auto* roomButton = ui->cameraPage()->roomListBar()->findChild<QPushButton*>(rooms.at(0).id);
    ASSERT_NE(roomButton, nullptr);
    roomButton->click();
    ASSERT_FALSE(ui->cameraPage()->roomTiles().isEmpty());
    for (CameraTile* t : ui->cameraPage()->roomTiles())
        EXPECT_EQ(ui->cameraPage()->clientOf(t)->roomName(), rooms.at(0).name);
    ui->cameraPage()->roomListBar()->findChild<QPushButton*>(QStringLiteral("all_1"))->click();
    ui->setGridMode(2);
    EXPECT_EQ(ui->cameraPage()->navigateBar()->pageCount(), (ui->cameraPage()->tiles().size() + 3) / 4);

    // Closing ends the camera sessions first; the window goes after that.
    confirmAll(window);
    ui->onClickQuitBtn();
    EXPECT_EQ(ui->status(), MainWindowUI::Exiting);
    EXPECT_TRUE(window.isQuitting());
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }, 20000));
    // The report of the quit reached the statistics host before the window
    // went: the program ends right after, and would cut it off.
    EXPECT_EQ(VyStat::pendingUploads(), 0);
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
        for (CameraTile* t : ui->cameraPage()->tiles())
            if (ui->cameraPage()->clientOf(t) && ui->cameraPage()->clientOf(t)->did() == did) return true;
        return false;
    };
    const int before = ui->cameraPage()->tiles().size();
    ASSERT_TRUE(shown());

    ASSERT_TRUE(setListed(false));
    EXPECT_TRUE(waitFor([&] { return !shown() && ui->cameraPage()->tiles().size() == before - 1; }, 10000));
    ASSERT_TRUE(setListed(true));
    EXPECT_TRUE(waitFor([&] { return shown() && ui->cameraPage()->tiles().size() == before; }, 10000));
    EXPECT_EQ(ui->status(), MainWindowUI::HasDevice);

    setListed(true);
    confirmAll(window);
    ui->onClickQuitBtn();
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }, 20000));
}

// The close button stays on the loading page while the sessions end; using it
// (or the system's close) again asks nothing and the window still waits for
// the camera list to stop.
TEST_F(MainWindowSim, SecondCloseWhileSessionsEndIsIgnored) {
    WindowTestEnv env;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    MainWindow window;
    window.show();
    startList(window);
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::HasDevice; }, 20000));
    QPointer<CameraList> mgr = window.listManager();
    ASSERT_TRUE(mgr);
    ASSERT_FALSE(mgr->cameraClients().isEmpty());
    bool stopped = false;
    QObject::connect(mgr, &CameraList::stopped, &window, [&] { stopped = true; });
    // Whether every camera session had ended when the window went.
    int sessionsAtHide = -1;
    HideWatch watch(&window, [&] { sessionsAtHide = mgr ? int(mgr->cameraClients().size()) : 0; });
    int asked = 0;
    window.view()->setConfirmHandler([&](const QString&, const QString&) {
        ++asked;
        return 1;
    });
    auto* closeButton = window.findChild<QPushButton*>(QStringLiteral("close_btn_"));
    ASSERT_NE(closeButton, nullptr);

    closeButton->click();
    ASSERT_EQ(window.view()->status(), MainWindowUI::Exiting);
    ASSERT_FALSE(stopped);
    closeButton->click();
    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isVisible() || stopped);
    EXPECT_EQ(window.view()->status(), MainWindowUI::Exiting);

    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, 20000));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(sessionsAtHide, 0);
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
    QPointer<CameraList> mgr = window.listManager();
    ASSERT_TRUE(mgr);
    confirmAll(window);
    window.view()->onClickQuitBtn();
    EXPECT_EQ(window.view()->status(), MainWindowUI::Exiting);
    EXPECT_EQ(window.listManager(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, 5000));

    VyotCameraStat record;
    record.model = QStringLiteral("corvani.camera.v3");
    record.did = QStringLiteral("late");
    record.isOnline = true;
    CameraSession late(record);
    if (mgr) emit mgr->deviceListLoaded({&late});
    window.view()->onDeviceListLoaded({&late});
    EXPECT_EQ(window.view()->status(), MainWindowUI::Exiting);
    EXPECT_EQ(window.view()->cameraPage(), nullptr);  // no page, no tiles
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
    QPointer<CameraList> first = window.listManager();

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
        // The removal does not hold the window up; it is done soon after.
        EXPECT_TRUE(
            waitFor([] { return !CredentialStore::restore(QLatin1String(MainWindow::kAccountKey), nullptr); }, 10000));
        ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::LoginView; }, 20000));
        EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("user_name_"))->text().isEmpty());
        // Nothing of the account is left for the cloud requests.
        EXPECT_TRUE(CloudCredentials::userId().isEmpty());
        EXPECT_TRUE(CloudCredentials::serviceToken().isEmpty());
        EXPECT_TRUE(CloudCredentials::ssecurity().isEmpty());
        EXPECT_TRUE(window.vyAccount()->serviceToken().isEmpty());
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

// The page signed in but the service login that follows goes wrong: a
// refusal leads back to the sign-in view with a message, a service that does
// not answer to the network error page with Retry; never a loading page for
// ever.
TEST_F(MainWindowSim, FailedServiceLoginAfterThePageLeavesTheLoadingPage) {
    struct Case {
        const char* fault;
        bool refused;  // else the service did not answer
    };
    const Case cases[] = {
        {"code_error", true}, {"no_pragma", true}, {"no_service_token", true}, {"http_500", false}, {"hang", false},
    };
    AccountEndpoints::setTimeoutMsForTest(1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        WindowTestEnv env;
        // No account cached by an earlier case: the window opens on the page.
        CredentialStore::remove(QLatin1String(MainWindow::kAccountKey));
        ASSERT_EQ(connectClientToSim(*sim_), QString());
        MainWindow window;
        ASSERT_EQ(window.view()->status(), MainWindowUI::LoginView);
        auto* message = window.findChild<QLabel*>(QStringLiteral("login_msg_"));
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(message->isVisibleTo(&window));
        ASSERT_EQ(sim_->control("POST", QStringLiteral("account_fault"), {{QStringLiteral("mode"), c.fault}}), 200);

        const PageCookies cookies = signInOnPage(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
        ASSERT_TRUE(cookies.ok());
        // Reaches the test after the window has taken it.
        bool signedIn = false, cardGot = false;
        QObject::connect(window.vyAccount(), &VyAccount::loggedIn, &window, [&] { signedIn = true; });
        QObject::connect(window.vyAccount(), &VyAccount::userCardGot, &window, [&] { cardGot = true; });
        QMetaObject::invokeMethod(window.vyAccount(), "onPasstokenGot", Qt::QueuedConnection,
                                  Q_ARG(QString, cookies.passToken), Q_ARG(QString, cookies.userId),
                                  Q_ARG(QString, cookies.deviceId));
        ASSERT_TRUE(waitFor([&] { return signedIn; }, 10000));
        const MainWindowUI::Status want = c.refused ? MainWindowUI::LoginView : MainWindowUI::NetError;
        EXPECT_TRUE(waitFor([&] { return window.view()->status() == want; }, 10000)) << window.view()->status();
        if (c.refused) {
            // Whichever came first, the user card or the refusal, the refused
            // account is not kept for the next start.
            ASSERT_TRUE(waitFor([&] { return cardGot; }, 10000));
            QCoreApplication::processEvents();
            QJsonObject record;
            EXPECT_TRUE(waitFor(
                [&] { return !CredentialStore::restore(QLatin1String(MainWindow::kAccountKey), &record); }, 10000));
            EXPECT_FALSE(
                AppInfoStore::instance().value(QStringLiteral("settings"), QStringLiteral("remember")).toBool());
            EXPECT_TRUE(message->isVisibleTo(&window));
            EXPECT_EQ(message->text(),
                      QStringLiteral("The account service refused the sign-in. Please sign in again."));
        } else {
            ASSERT_NE(window.view()->netErrorPage(), nullptr);
            EXPECT_NE(window.view()->netErrorPage()->findChild<QPushButton*>(QStringLiteral("retry_login_btn_")),
                      nullptr);
            EXPECT_FALSE(message->isVisibleTo(&window));
        }
        if (!c.refused) continue;

        // The next sign-in that works takes the message away.
        const PageCookies again = signInOnPage(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
        QMetaObject::invokeMethod(window.vyAccount(), "onPasstokenGot", Qt::QueuedConnection,
                                  Q_ARG(QString, again.passToken), Q_ARG(QString, again.userId),
                                  Q_ARG(QString, again.deviceId));
        EXPECT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::HasDevice; }, 20000))
            << window.view()->status();
        EXPECT_FALSE(message->isVisibleTo(&window));
        bool stopped = false;
        QObject::connect(window.listManager(), &CameraList::stopped, &window, [&] { stopped = true; });
        confirmAll(window);
        window.view()->onClickQuitBtn();
        EXPECT_TRUE(waitFor([&] { return stopped; }, 20000));
    }
    AccountEndpoints::setTimeoutMsForTest(0);
    CredentialStore::remove(QLatin1String(MainWindow::kAccountKey));
    sim_->control("POST", QStringLiteral("account_fault"), {{QStringLiteral("mode"), QStringLiteral("clear")}});
}
