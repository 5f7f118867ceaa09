#pragma once

#include "app/window/camera_page.h"
#include "app/window/grid_geometry.h"
#include "camera/cloud/room_info.h"
#include "camera/cloud/room_list.h"
#include "camera/session/camera_session.h"
#include "controls/browser_web_view.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class FaceMenu;
class WindowShare;
class FramelessHelper;
class GridKeyboard;
class BrowserWebView;
class MElidedLabel;
class QLabel;
class QPushButton;
class QWidget;
class AbstractCameraSession;
class ShortcutsSheet;
class TitleBar;
class ViewModeWidget;

// The main window's view: the window chrome and the pages switched by one
// status value; the camera page (CameraPage) holds the rooms, the grid and
// the paging.
class MainWindowUI : public QObject {
    Q_OBJECT
public:
    enum Status {
        Unset = 0,  // before the first page is chosen
        Initializing = 1,
        LoginView = 2,
        LoggingIn = 3,
        LoadingDevices = 4,
        NetError = 5,
        NoDevice = 6,
        HasDevice = 7,
        LoggingOut = 8,
        Exiting = 9,
    };
    Q_ENUM(Status)

    static constexpr int kTitleBarHeight = GridGeometry::kTitleBarHeight;
    static constexpr int kLeftBarWidth = GridGeometry::kLeftBarWidth;
    static constexpr int kLeftBarMaxWidth = CameraPage::kLeftBarMaxWidth;
    static constexpr int kBottomBarHeight = GridGeometry::kBottomBarHeight;
    static constexpr int kTileTopBarHeight = GridGeometry::kTileTopBarHeight;
    static constexpr int kTileGap = GridGeometry::kTileGap;

    // Asks a question; 1 for OK. The default shows an MMessageBox.
    using ConfirmHandler = std::function<int(const QString& text, const QString& title)>;

    explicit MainWindowUI(QWidget* window);
    ~MainWindowUI() override;

    void setStatus(Status status);
    Status status() const { return status_; }
    // The statuses in which camera list events (the list, its failure) are
    // taken: loading it or showing its outcome.
    static bool takesCameraListEvents(Status status);
    bool canRecvCameraListEvent() const;
    bool isExiting() const { return exiting; }

    // First window size on a screen of the given size.
    static QSize initialWindowSize(const QSize& screen);

    // Title bar user area.
    void setUser(const QString& name, const QString& icon);
    // A line above the sign-in view saying that the service refused the last
    // sign-in; it goes when the view is left.
    void showSignInRefused();
    void clearUser();
    // Rooms of the account and the user whose room choice is stored.
    void setRoomList(const RoomList& rooms, const QString& userId);

    // Grid (1, 2 or 3 tiles per side; 0 reads as 1), kept for the next
    // camera page too; not stored.
    void setGridMode(int n);
    // The account's layouts saved by name: the page shown now saved (over
    // one of the same name), shown again, renamed, deleted. False when there
    // is no camera page, no such layout, or the name is empty or taken.
    QStringList savedLayoutNames() const;
    bool saveLayoutAs(const QString& name);
    bool restoreLayout(const QString& name);
    bool renameLayout(const QString& from, const QString& to);
    bool deleteLayout(const QString& name);
    // The layout menu's entries for them, again.
    void refreshLayoutMenu();
    int gridDim() const { return cameraPage_ ? cameraPage_->gridDim() : gridDim_; }
    // The camera page; null on the other pages.
    CameraPage* cameraPage() const { return cameraPage_; }

    // Zoom mode of the video surfaces: the wheel zooms instead of paging.
    static bool zoomMode();
    static void setZoomMode(bool on);

    void setConfirmHandler(ConfirmHandler handler) { confirm_ = std::move(handler); }

    // A grid chosen as in the view-mode list: shown there and stored.
    void chooseGrid(int dim);
    // The view-mode list's entry of a grid shape's value; -1 for none.
    static int shapeIndex(int shape);
    // The sheet of keys.
    void showShortcuts();
    GridKeyboard* keyboard() const { return keyboard_; }
    // Null until first shown.
    ShortcutsSheet* shortcutsSheet() const;
    QWidget* window() const { return window_; }

    TitleBar* titleBar() const { return title_bar_; }
    // Null until the sign-in view was first wanted.
    BrowserWebView* loginView() const { return login_view_; }
    ViewModeWidget* viewModeWidget() const { return page_mode_cbx_; }
    FaceMenu* faceMenu() const { return face_menu_; }
    WindowShare* share() const { return share_; }
    QWidget* loadingPage() const { return loading_page_; }
    QWidget* noDevicePage() const { return no_dev_page_; }
    QWidget* hasDevicePage() const { return cameraPage_; }
    QWidget* netErrorPage() const { return net_error_page_; }

signals:
    void toCloseApp();
    void toLogout();
    void toRetryLogin();
    void showAbout();
    void toLoginByWeb();
    void initLoginPage_s();
    void initCompleted();
    void languageChosen(int id);
    void countryChosen(QString machineCode);
    void zoomButtonClicked(bool checked);
    // The camera page's tiles were placed again or another tile was chosen.
    void gridChanged();

public slots:
    void onDeviceListLoaded(QList<AbstractCameraSession*> dev_lst);
    void onCameraAdded(AbstractCameraSession* client);
    void onCameraRemoved(AbstractCameraSession* client);
    void slotFaceMenuAboutClicked();
    void onClickLogoutBtn();
    void onClickQuitBtn();
    void onClickStoreBtn();
    void onViewModeChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* createLoadingPage();
    // The pages that say why no camera shows: a picture, a line and a button.
    struct MessagePage {
        const char* page;
        const char* picture;
        const char* pictureName;
        const char* text;  // translated in the MainWindowUI context
        const char* textName;
        const char* button;
        const char* buttonName;
    };
    static const MessagePage kNoDevicePage;
    static const MessagePage kNetErrorPage;
    QWidget* createMessagePage(const MessagePage& message);
    static void retranslateMessagePage(QWidget* page, const MessagePage& message);
    QWidget* createNoDevicePage();
    CameraPage* createCameraPage();
    QWidget* createNetErrorPage();
    void dropPage(QPointer<QWidget>& page, const char* logLine);
    void createLoginView();
    void onLoginViewInited();
    void retranslate();
    int confirm(const QString& text, const QString& title);

    QWidget* window_ = nullptr;
    TitleBar* title_bar_ = nullptr;
    QWidget* hort_line_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* user_icon_ = nullptr;
    MElidedLabel* user_name_ = nullptr;
    ViewModeWidget* page_mode_cbx_ = nullptr;
    FaceMenu* face_menu_ = nullptr;
    FramelessHelper* frameless_ = nullptr;
    QPointer<BrowserWebView> login_view_;
    QLabel* login_msg_ = nullptr;
    bool signInRefused_ = false;
    bool loginPageRequested_ = false;
    bool loginPageInited_ = false;

    QPointer<QWidget> loading_page_;
    QPointer<QWidget> no_dev_page_;
    QPointer<CameraPage> cameraPage_;
    QPointer<QWidget> net_error_page_;

    Status status_ = Unset;
    bool exiting = false;
    bool initCompletedSent_ = false;

    QList<RoomInfo> rooms_;
    QString userId_;
    // The grid chosen, for the next camera page.
    int gridDim_ = 0;
    ConfirmHandler confirm_;
    GridKeyboard* keyboard_ = nullptr;
    QPointer<ShortcutsSheet> shortcuts_sheet_;
    WindowShare* share_ = nullptr;
};
