#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>
#include <QWidget>

#include "camera/session/camera_list.h"

class MainWindowUI;
class VersionUpdater;
class VyAccount;

// The client's single top-level window (controller). The view builds the
// widgets; this class owns the account, the version updater and the camera
// list manager and reacts to their signals and to the menus.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowUI* view() const { return ui; }
    VyAccount* vyAccount() const { return account; }
    CameraList* listManager() const { return listMgr; }
    bool isQuitting() const { return quitting; }

    // Hands the account's credentials to the cloud client and starts the
    // camera list (what a completed service login leads to).
    void startDeviceList(const QString& userId, const QString& serviceToken, const QString& ssecurity);

    static constexpr const char* kAccountKey = "account";

signals:
    void initCompleted();

public slots:
    void onDeviceListMgrStopped();
    void onNetworkError(QNetworkReply::NetworkError net_err);
    void onAutoLoginFail();
    void onWebLoginFail();
    void onGotDevListFail(int err_code);
    void onLoginByWeb();
    void onRetryLogin();
    void onCloseApp();
    void onLogout();
    void onAbout();
    void slotQPushButtonZoomClicked(bool checked);
    // Turns the health figures over every playing tile on or off
    // (remembered); the menu's entry follows.
    void toggleHealthOverlay();
    void onAccountLogin(const QString& userId);
    void onAccountLogoutFinished();
    void onAccountUserCardGot(const QString& nick_name, const QString& user_icon);
    void onVyotServiceLogin();
    void onLanguageChosen(int id);
    void onCountryChosen(const QString& machineCode);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void init();
    void stopListManager();
    void showUpdatePrompt(bool manual);
    void closeNow();

    MainWindowUI* ui = nullptr;
    VyAccount* account = nullptr;
    VersionUpdater* updater = nullptr;
    QPointer<CameraList> listMgr;
    QList<QMetaObject::Connection> viewConnections;
    bool quitting = false;
    bool closeAllowed = false;
    // How long closing waits for statistics reports still on their way.
    static constexpr int kExitReportWaitMs = 2000;
    QElapsedTimer exitReportWait;
};
