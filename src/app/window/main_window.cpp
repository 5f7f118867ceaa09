#include "app/window/main_window.h"

#include "app/tile/tile_health_switch.h"
#include "app/window/grid_keyboard.h"
#include "app/window/language_switcher.h"
#include "app/window/main_window_ui.h"
#include "app/window/version_updater.h"
#include "camera/cloud/vyot_api.h"
#include "camera/session/camera_list.h"
#include "camera/session/camera_session.h"
#include "controls/browser_sign_in_page.h"
#include "controls/m_message_box.h"
#include "utils/client_config.h"
#include "utils/stored_settings.h"
#include "utils/structured_log.h"
#include "utils/vy_stat.h"
#include "vyaccount/credential_store.h"
#include "vyaccount/vy_account.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {
bool remember() {
    return StoredSettings::kRemember.value();
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_StyledBackground);

    ui = new MainWindowUI(this);
    connect(ui, &MainWindowUI::toCloseApp, this, &MainWindow::onCloseApp);
    connect(ui, &MainWindowUI::toLogout, this, &MainWindow::onLogout);
    connect(ui, &MainWindowUI::toRetryLogin, this, &MainWindow::onRetryLogin);
    connect(ui, &MainWindowUI::showAbout, this, &MainWindow::onAbout);
    connect(ui, &MainWindowUI::toLoginByWeb, this, &MainWindow::onLoginByWeb);
    connect(ui->keyboard(), &GridKeyboard::healthOverlayRequested, this, &MainWindow::toggleHealthOverlay);
    connect(ui, &MainWindowUI::initCompleted, this, &MainWindow::initCompleted);
    connect(ui, &MainWindowUI::languageChosen, this, &MainWindow::onLanguageChosen);
    connect(ui, &MainWindowUI::countryChosen, this, &MainWindow::onCountryChosen);
    connect(ui, &MainWindowUI::zoomButtonClicked, this, &MainWindow::slotQPushButtonZoomClicked);

    // The account runs on a thread of its own, so it has no parent here.
    account = new VyAccount();
    connect(account, &VyAccount::loggedIn, this, &MainWindow::onAccountLogin, Qt::QueuedConnection);
    connect(account, &VyAccount::loggedOut, this, &MainWindow::onAccountLogoutFinished, Qt::QueuedConnection);
    connect(account, &VyAccount::userCardGot, this, &MainWindow::onAccountUserCardGot, Qt::QueuedConnection);
    connect(account, &VyAccount::serviceLoggedIn, this, &MainWindow::onVyotServiceLogin, Qt::QueuedConnection);
    connect(account, &VyAccount::networkError, this, &MainWindow::onNetworkError, Qt::QueuedConnection);
    connect(account, &VyAccount::cacheLoginFailed, this, &MainWindow::onAutoLoginFail, Qt::QueuedConnection);
    connect(account, &VyAccount::webLoginFailed, this, &MainWindow::onWebLoginFail, Qt::QueuedConnection);

    // A sign-out that an earlier run could not finish in the keyring (a quit
    // while the keyring did not answer) is finished now.
    CredentialStore::resumeRemovals();

    updater = new VersionUpdater(this);
    updater->loadAndCheck();
    VyStat::setVersion(updater->localVersion().toString());

    if (updater->shouldPromptAtStart()) {
        ui->setStatus(MainWindowUI::Initializing);
        QTimer::singleShot(10, this, [this] {
            showUpdatePrompt(false);
            init();
        });
    } else {
        init();
    }
}

MainWindow::~MainWindow() {
    // Normally the manager has stopped before the window closes; if not, its
    // destructor ends the remaining sessions.
    delete listMgr.data();
    delete account;
}

void MainWindow::init() {
    auto* mgr = new CameraList(this);
    listMgr = mgr;
    connect(mgr, &CameraList::startFailed, this, &MainWindow::onGotDevListFail);
    connect(mgr, &CameraList::stopped, this, &MainWindow::onDeviceListMgrStopped);
    // The rooms reach the view before the list that is laid out by them.
    viewConnections << connect(mgr, &CameraList::deviceListLoaded, ui,
                               [this, mgr] { ui->setRoomList(mgr->roomList(), account->userId()); });
    viewConnections << connect(mgr, &CameraList::cameraAdded, ui, &MainWindowUI::onCameraAdded);
    viewConnections << connect(mgr, &CameraList::cameraRemoved, ui, &MainWindowUI::onCameraRemoved);
    // The view shows any camera session; the list hands out the program's.
    viewConnections << connect(mgr, &CameraList::deviceListLoaded, ui, [this](const QList<CameraSession*>& list) {
        ui->onDeviceListLoaded(QList<AbstractCameraSession*>(list.cbegin(), list.cend()));
    });

    QJsonObject record;
    if (remember() && CredentialStore::restore(QLatin1String(kAccountKey), &record) &&
        account->loadCachedAccount(record)) {
        ui->setStatus(MainWindowUI::LoggingIn);
        account->loginByCache();
    } else {
        ui->setStatus(MainWindowUI::LoginView);
    }
}

void MainWindow::stopListManager() {
    if (!listMgr) return;
    for (const QMetaObject::Connection& c : qAsConst(viewConnections)) disconnect(c);
    viewConnections.clear();
    CameraList* mgr = listMgr;
    listMgr = nullptr;
    mgr->stop();
}

void MainWindow::startDeviceList(const QString& userId, const QString& serviceToken, const QString& ssecurity) {
    ui->setStatus(MainWindowUI::LoadingDevices);
    VyotApi::setCredentials(userId, serviceToken, ssecurity);
    if (listMgr) listMgr->start();
}

void MainWindow::onAccountLogin(const QString& userId) {
    Q_UNUSED(userId);
    if (quitting) return;
    ui->setStatus(MainWindowUI::LoggingIn);
}

void MainWindow::onVyotServiceLogin() {
    if (quitting) return;
    startDeviceList(account->userId(), account->serviceToken(), account->ssecurity());
}

void MainWindow::onAccountUserCardGot(const QString& nick_name, const QString& user_icon) {
    // A card that arrives after the user chose to log out must not cache the
    // account again.
    if (quitting || ui->status() == MainWindowUI::LoggingOut) return;
    // Nor one that arrives after the service refused this sign-in: the
    // account would be tried again, and refused, at every start.
    if (ui->status() == MainWindowUI::LoginView) return;
    StoredSettings::kRemember.setValue(true);
    // The keyring may keep a prompt open for long: the sign-in goes on, and
    // whatever the user does meanwhile runs on its own, not inside a wait.
    CredentialStore::storeLater(QLatin1String(kAccountKey), account->accountRecord(), this, [](bool ok) {
        if (!ok) ULO_LOG_WARN("cannot store the account record");
    });
    ui->setUser(nick_name, user_icon);
}

void MainWindow::onAutoLoginFail() {
    if (quitting) return;
    qWarning("auto login failed, and goto web page");
    ui->setStatus(MainWindowUI::LoginView);
    VyStat::reportError(QStringLiteral("auto_login"), -1);
}

// The page took the name and password but the service would not give the
// IoT token: back to the page, with a word on why.
void MainWindow::onWebLoginFail() {
    if (quitting) return;
    qWarning("service login refused after the page sign-in, back to the sign-in view");
    // The user card may have come first and cached the account: forget it.
    StoredSettings::kRemember.setValue(false);
    CredentialStore::removeLater(QLatin1String(kAccountKey));
    ui->clearUser();
    ui->setStatus(MainWindowUI::LoginView);
    ui->showSignInRefused();
}

void MainWindow::onNetworkError(QNetworkReply::NetworkError net_err) {
    if (quitting) return;
    // A logout ends on the sign-in page, whatever the network does meanwhile.
    if (ui->status() == MainWindowUI::LoggingOut) {
        qWarning("network error %d during the logout", int(net_err));
        return;
    }
    ui->setStatus(MainWindowUI::NetError);
    VyStat::reportError(QStringLiteral("net_work"), int(net_err));
}

void MainWindow::onGotDevListFail(int err_code) {
    if (quitting) return;
    qWarning("device list got fail");
    VyStat::reportError(QStringLiteral("load_camera_list"), err_code);
    const MainWindowUI::Status s = ui->status();
    if (MainWindowUI::takesCameraListEvents(s))
        ui->setStatus(MainWindowUI::NetError);
    else
        qWarning("ignore dev list error event for invalid status:%d", int(s));
}

void MainWindow::onAccountLogoutFinished() {
    if (quitting) return;
    stopListManager();
    init();
}

void MainWindow::onLoginByWeb() {
    if (quitting || !ui->loginView()) return;
    account->loginByWeb(BrowserSignInPage::of(ui->loginView()));
}

void MainWindow::onRetryLogin() {
    if (quitting) return;
    qInfo("retry login");
    VyStat::reportAction(QStringLiteral("retry_login"));
    stopListManager();
    init();
}

void MainWindow::onLogout() {
    if (quitting) return;
    VyStat::reportAction(QStringLiteral("click_logout_btn"));
    if (remember()) {
        qInfo("disable auto login policy");
        StoredSettings::kRemember.setValue(false);
    }
    // Whatever was stored goes, after any store still waiting for the keyring
    // (or its time-out); a removal the keyring does not confirm is done again
    // at the next start.
    CredentialStore::removeLater(QLatin1String(kAccountKey));
    account->logout();
    // The cloud requests' credentials end with the account, whether or not
    // the service hears of the logout.
    VyotApi::setCredentials(QString(), QString(), QString());
    ui->clearUser();
    ui->setStatus(MainWindowUI::LoggingOut);
}

void MainWindow::onCloseApp() {
    // A second request while the list manager stops only waits with the
    // first: the window closes when the manager reports itself stopped.
    if (quitting) return;
    quitting = true;
    VyStat::reportAction(QStringLiteral("click_quit_btn"));
    if (!listMgr) {
        closeNow();
        return;
    }
    stopListManager();
}

void MainWindow::onDeviceListMgrStopped() {
    if (QObject* mgr = sender()) mgr->deleteLater();
    if (quitting) closeNow();
}

void MainWindow::closeNow() {
    // The reports of the last actions (the quit itself among them) are still
    // on their way: they get a moment to arrive, never more, so that a
    // statistics host that does not answer cannot hold the window open.
    if (VyStat::pendingUploads() > 0) {
        if (!exitReportWait.isValid()) exitReportWait.start();
        if (exitReportWait.elapsed() < kExitReportWaitMs) {
            QTimer::singleShot(20, this, &MainWindow::closeNow);
            return;
        }
        qWarning("closing with %d statistics reports unanswered", VyStat::pendingUploads());
    }
    closeAllowed = true;
    close();
}

// The system may ask the window to close (task bar, window manager): that goes
// through the same confirmation and waits for the camera sessions to end.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    if (!quitting) QTimer::singleShot(0, ui, &MainWindowUI::onClickQuitBtn);
}

void MainWindow::onAbout() {
    // Ask the service now; when it cannot answer, what an earlier check
    // stored decides the prompt.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(updater, &VersionUpdater::checkFinished, this, [this, connection](bool) {
        disconnect(*connection);
        showUpdatePrompt(true);
    });
    updater->checkNow();
}

void MainWindow::showUpdatePrompt(bool manual) {
    const QString local = updater->localVersion().toString();
    MMessageBox box(this);
    if (!updater->hasNewerVersion()) {
        if (manual) box.exec(tr("current_version:%1, already latest").arg(local), tr("Current Version"));
        return;
    }
    QString text = tr("current_version:%1, new version:%2, update it?").arg(local, updater->netVersion().toString());
    // The user sees which host the installer comes from before agreeing.
    const QString host = updater->downloadHostText();
    if (!host.isEmpty()) text += QLatin1Char('\n') + tr("Download host: %1").arg(host);
    const int ok = box.exec(text, tr("Current Version"));
    if (ok == 1) updater->openDownloadUrl();
    if (manual)
        VyStat::reportAction(ok == 1 ? QStringLiteral("accept_manual_updates")
                                     : QStringLiteral("ignore_manual_updates"));
    else
        VyStat::reportAction(ok == 1 ? QStringLiteral("accept_updates") : QStringLiteral("ignore_updates"));
}

void MainWindow::slotQPushButtonZoomClicked(bool checked) {
    MainWindowUI::setZoomMode(checked);
}

void MainWindow::toggleHealthOverlay() {
    TileHealthSwitch::instance().toggle();
}

void MainWindow::onLanguageChosen(int id) {
    LanguageSwitcher::switchTo(id);
}

void MainWindow::onCountryChosen(const QString& machineCode) {
    ClientSettings& settings = ClientConfig::instance().settings();
    if (settings.machineCode == machineCode) return;
    settings.machineCode = machineCode;
    ClientConfig::instance().saveConfig();
    ULO_LOG_INFO("country changed to " << machineCode);
}
