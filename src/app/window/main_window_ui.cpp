/*
 * Builds the main window's widgets and decides which content page is shown. The constructor stacks
 * the title bar (with a user strip of picture button, name and view-mode selector), a thin line
 * and a content area, then wires the face menu, window share, grid keyboard and layout selector.
 * setStatus is the one switch between pages: it builds the loading, no-device, net-error and
 * camera pages on demand and drops the ones the new status doesn't want. The sign-in browser is
 * built once, through a queued signal, and is only hidden after that. Camera-list events are taken
 * only in the loading or device states, and the grid dimension survives camera page rebuilds in
 * gridDim_.
 */
#include "app/window/main_window_ui.h"

#include "app/tile/camera_tile.h"
#include "app/tile/video_surface.h"
#include "app/window/face_menu.h"
#include "app/window/frameless_helper.h"
#include "app/window/grid_geometry.h"
#include "app/window/grid_keyboard.h"
#include "app/window/language_switcher.h"
#include "app/window/saved_layouts.h"
#include "app/window/shortcuts_sheet.h"
#include "app/window/title_bar.h"
#include "app/window/view_mode_list_widget.h"
#include "app/window/view_mode_widget.h"
#include "app/window/web_address.h"
#include "app/window/window_share.h"
#include "camera/session/abstract_camera_session.h"
#include "controls/browser_web_view.h"
#include "controls/frame_animation.h"
#include "controls/m_elided_label.h"
#include "controls/m_message_box.h"
#include "controls/peer_text.h"
#include "controls/picture_loader.h"
#include "utils/client_config.h"
#include "utils/client_utility.h"
#include "utils/deployment.h"
#include "utils/stored_settings.h"
#include "utils/structured_log.h"
#include "utils/vy_stat.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Text and object name of the labels and buttons of the simple pages, kept
// so that a language change can set them again.
const char* const kNoDevText = QT_TRANSLATE_NOOP("MainWindowUI", "no camerar, please goto vendu.");
const char* const kStoreText = QT_TRANSLATE_NOOP("MainWindowUI", "VenduStore");
const char* const kNetErrText = QT_TRANSLATE_NOOP("MainWindowUI", "net error,click to retry.");
const char* const kRetryText = QT_TRANSLATE_NOOP("MainWindowUI", "Retry");
const char* const kSignInRefusedText =
    QT_TRANSLATE_NOOP("MainWindowUI", "The account service refused the sign-in. Please sign in again.");

// Gives setStatus readable names for its log lines: indices 0 to 9 take the table's entry, and
// anything outside that range, such as 12, is logged as the number "12".
QString statusName(int s) {
    static const char* const names[] = {"0",        "Initializing", "LoginView", "LoggingIn",  "LoadingDevices",
                                        "NetError", "NoDevice",     "HasDevice", "LoggingOut", "Exiting"};
    return (s >= 0 && s <= 9) ? QLatin1String(names[s]) : QString::number(s);
}

}  // namespace

// Each MessagePage lists, in order, the page's object name, picture resource, picture object name,
// translatable text, label name, button text and button name, which createMessagePage and
// retranslateMessagePage read back.
const MainWindowUI::MessagePage MainWindowUI::kNoDevicePage{
    "no_dev_page_", ":/res/imgs/no_dev.png", "no_dev_img_", kNoDevText, "no_dev_label_", kStoreText, "goto_vendu_btn_"};
const MainWindowUI::MessagePage MainWindowUI::kNetErrorPage{"net_error_page_", ":/res/imgs/net_err.png", "net_err_img",
                                                            kNetErrText,       "net_err_label",          kRetryText,
                                                            "retry_login_btn_"};

// The window is this object's QObject parent, so the UI lives as long as the window. The root
// layout has no margins or spacing and gives the content area all spare height (stretch 1).
MainWindowUI::MainWindowUI(QWidget* window) : QObject(window), window_(window) {
    auto* root = new QVBoxLayout(window);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    title_bar_ = new TitleBar(window);
    title_bar_->setFixedHeight(kTitleBarHeight);
    root->addWidget(title_bar_);
    connect(title_bar_, &TitleBar::closeButtonClicked, this, &MainWindowUI::onClickQuitBtn);

    // The user strip of the title bar: picture (opens the user menu), name
    // and the view-mode selector.
    QWidget* area = title_bar_->customArea();
    auto* areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 8, 0);
    areaLayout->setSpacing(8);
    page_mode_cbx_ = new ViewModeWidget(area);
    user_icon_ = new QPushButton(area);
    user_icon_->setObjectName(QStringLiteral("user_icon_"));
    user_icon_->setFixedSize(28, 28);
    user_icon_->setIconSize(QSize(24, 24));
    user_icon_->setCursor(Qt::PointingHandCursor);
    user_name_ = new MElidedLabel(area);
    user_name_->setObjectName(QStringLiteral("user_name_"));
    user_name_->setFixedWidth(100);
    areaLayout->addWidget(page_mode_cbx_);
    areaLayout->addSpacing(12);
    areaLayout->addWidget(user_icon_);
    areaLayout->addWidget(user_name_);
    // The strip stays hidden until setStatus reaches NoDevice or HasDevice.
    area->setVisible(false);

    // The menu starts with the current language and the stored machine code marked as chosen.
    face_menu_ = new FaceMenu(window);
    face_menu_->setCurrentLanguage(LanguageSwitcher::currentLanguage());
    face_menu_->setCurrentCountry(ClientConfig::instance().settings().machineCode);
    // The menu opens just below the picture button, at its bottom-left corner mapped to screen
    // coordinates.
    connect(user_icon_, &QPushButton::clicked, this,
            [this] { face_menu_->popup(user_icon_->mapToGlobal(QPoint(0, user_icon_->height()))); });
    // The mark is read back from LanguageSwitcher instead of taken from id, so the menu shows the
    // language actually in effect and not just the one clicked.
    connect(face_menu_, &FaceMenu::languageChosen, this, [this](int id) {
        emit languageChosen(id);
        face_menu_->setCurrentLanguage(LanguageSwitcher::currentLanguage());
    });
    connect(face_menu_, &FaceMenu::countryChosen, this, &MainWindowUI::countryChosen);
    connect(face_menu_, &FaceMenu::aboutClicked, this, &MainWindowUI::slotFaceMenuAboutClicked);
    connect(face_menu_, &FaceMenu::logoutClicked, this, &MainWindowUI::onClickLogoutBtn);
    connect(face_menu_, &FaceMenu::shortcutsClicked, this, &MainWindowUI::showShortcuts);
    share_ = new WindowShare(this);
    // The share asks through this callback whether a camera is already playing in the wanted
    // quality. Sd maps to VideoQuality::SD and every other quality to HD. A tile counts only if it
    // shows that did, is Playing and has that effective quality.
    share_->setTilePlays([this](const QString& did, ShareQuality quality) {
        const VideoQuality wanted = quality == ShareQuality::Sd ? VideoQuality::SD : VideoQuality::HD;
        for (CameraTile* tile : cameraPage_->tiles()) {
            if (tile->camera() && tile->camera()->did() == did && tile->tileState() == TileState::Playing &&
                tile->effectiveQuality() == wanted)
                return true;
        }
        return false;
    });
    connect(face_menu_, &FaceMenu::shareClicked, this, [this] { share_->showDialog(window_); });
    // Reader counts go to every tile showing that camera.
    connect(share_, &WindowShare::readersChanged, this, [this](const QString& did, int readers) {
        for (CameraTile* tile : cameraPage_->tiles())
            if (tile->camera() && tile->camera()->did() == did) tile->setShareReaders(readers);
    });
    // When serving stops, every tile drops to zero readers; when serving starts, nothing changes
    // here.
    connect(share_, &WindowShare::servingChanged, this, [this](bool serving) {
        if (serving) return;
        for (CameraTile* tile : cameraPage_->tiles()) tile->setShareReaders(0);
    });

    // The keyboard re-reads the grid on each gridChanged, which the camera page's changed signal
    // feeds.
    keyboard_ = new GridKeyboard(this);
    connect(this, &MainWindowUI::gridChanged, keyboard_, &GridKeyboard::refresh);
    connect(keyboard_, &GridKeyboard::shortcutsRequested, this, &MainWindowUI::showShortcuts);

    // The stored grid choice; a value that is no shape reads as 0 (never chosen).
    int mode = StoredSettings::kPageMode.value();
    // A stored mode survives only if shapeOf maps it to itself. Zero, a negative value or one that
    // shapeOf turns into another shape becomes 0, and shapeIndex(0) gives the selector -1.
    if (mode <= 0 || int(GridGeometry::shapeOf(mode)) != mode) mode = 0;
    gridDim_ = mode;
    page_mode_cbx_->setCurrentIndex(shapeIndex(mode));
    connect(page_mode_cbx_, &ViewModeWidget::currentIndexChanged, this, &MainWindowUI::onViewModeChanged);
    connect(page_mode_cbx_, &ViewModeWidget::layoutChosen, this, &MainWindowUI::restoreLayout);
    connect(page_mode_cbx_, &ViewModeWidget::deleteLayoutRequested, this, &MainWindowUI::deleteLayout);
    // Saving needs a camera page, because the layout is read from its current grid and cells. A
    // cancelled dialog saves nothing.
    connect(page_mode_cbx_, &ViewModeWidget::saveLayoutRequested, this, [this] {
        if (!cameraPage_) return;
        bool ok = false;
        const QString name =
            QInputDialog::getText(window_, tr("Save layout as"), tr("Layout name:"), QLineEdit::Normal, QString(), &ok);
        if (ok) saveLayoutAs(name);
    });
    // Nothing is renamed if the dialog is cancelled or the name is unchanged. renameLayout trims
    // the new name.
    connect(page_mode_cbx_, &ViewModeWidget::renameLayoutRequested, this, [this](const QString& from) {
        bool ok = false;
        const QString to =
            QInputDialog::getText(window_, tr("Rename layout"), tr("Layout name:"), QLineEdit::Normal, from, &ok);
        if (ok && to != from) renameLayout(from, to);
    });

    // The line has a fixed height and is handed, together with the title bar, to every camera
    // page.
    hort_line_ = new QWidget(window);
    hort_line_->setObjectName(QStringLiteral("hort_line"));
    hort_line_->setAttribute(Qt::WA_StyledBackground);
    hort_line_->setFixedHeight(GridGeometry::kTitleLineHeight);
    root->addWidget(hort_line_);

    content_ = new QWidget(window);
    content_->setObjectName(QStringLiteral("content"));
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    root->addWidget(content_, 1);

    // Holds only the sign-in-refused message. Plain text format keeps the translated string from
    // being read as markup.
    login_msg_ = new QLabel(content_);
    login_msg_->setObjectName(QStringLiteral("login_msg_"));
    login_msg_->setTextFormat(Qt::PlainText);
    login_msg_->setAlignment(Qt::AlignCenter);
    login_msg_->setWordWrap(true);
    login_msg_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    login_msg_->hide();
    contentLayout->addWidget(login_msg_);

    // The sign-in page (and with it the browser library) is brought up only
    // when the sign-in view is first wanted.
    connect(this, &MainWindowUI::initLoginPage_s, this, &MainWindowUI::createLoginView, Qt::QueuedConnection);

    // The filter installed on the window is what lets eventFilter see LanguageChange.
    frameless_ = new FramelessHelper(window);
    window->installEventFilter(this);

    // The size comes from the available area of the window's screen, or else the primary screen.
    // With no screen at all the size stays as it is, but the 660×470 minimum still applies.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) window->resize(initialWindowSize(screen->availableGeometry().size()));
    window->setMinimumSize(660, 470);
    // Shows a modal message box over the window and returns its exec result; callers treat 1 as
    // agreement.
    confirm_ = [this](const QString& text, const QString& title) {
        MMessageBox box(window_);
        return box.exec(text, title);
    };
}

MainWindowUI::~MainWindowUI() = default;

QSize MainWindowUI::initialWindowSize(const QSize& screen) {
    return GridGeometry::firstWindowSize(screen);
}

// With no confirm_ set the answer is 0, which the logout and quit buttons read as a refusal.
int MainWindowUI::confirm(const QString& text, const QString& title) {
    return confirm_ ? confirm_(text, title) : 0;
}

// ---- status and pages -------------------------------------------------------

void MainWindowUI::dropPage(QPointer<QWidget>& page, const char* logLine) {
    // A page that doesn't exist is skipped, so callers can drop pages without checking first.
    if (!page) return;
    ULO_LOG_INFO(logLine);
    // Deferred: the page's own button may be what started this change.
    page->hide();
    page->deleteLater();
    // The pointer is cleared at once, so the next setStatus sees the page as gone and builds a new
    // one even before the deferred delete has run.
    page = nullptr;
}

void MainWindowUI::setStatus(Status status) {
    ULO_LOG_INFO("setStatus " << statusName(status_) << " -> " << statusName(status));
    // Setting the same status again returns early, so no page is rebuilt and no sign-in signal is
    // sent twice.
    if (status_ == status) {
        ULO_LOG_INFO("return status");
        return;
    }
    if (status_ == LoginView && login_view_) {
        ULO_LOG_INFO("invisible login_view");
        login_view_->setVisible(false);
        // The hidden browser would keep the keyboard focus, and with it
        // every key typed on the next page.
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == login_view_ || login_view_->isAncestorOf(focus))) focus->clearFocus();
    }
    // Leaving the sign-in view forgets the refusal, so neither retranslate nor a later return to
    // that view brings the message back.
    if (status_ == LoginView) {
        signInRefused_ = false;
        login_msg_->hide();
    }
    title_bar_->customArea()->setVisible(status == NoDevice || status == HasDevice);
    ULO_LOG_INFO("title_bar completed");

    auto* layout = static_cast<QVBoxLayout*>(content_->layout());
    // Every busy status shares one loading page. Going from LoggingIn to LoadingDevices, for
    // example, keeps the same animated page instead of building a new one.
    const bool wantLoading = status == Initializing || status == LoggingIn || status == LoadingDevices ||
                             status == LoggingOut || status == Exiting;
    if (wantLoading && !loading_page_) {
        ULO_LOG_INFO("init loading page");
        loading_page_ = createLoadingPage();
        layout->addWidget(loading_page_);
    } else if (!wantLoading) {
        dropPage(loading_page_, "delete loading page");
    }

    if (status != NoDevice) {
        dropPage(no_dev_page_, "delete no_dev_page");
    } else if (!no_dev_page_) {
        ULO_LOG_INFO("init no dev page");
        no_dev_page_ = createNoDevicePage();
        layout->addWidget(no_dev_page_);
    }

    if (status == HasDevice) {
        if (!cameraPage_) {
            ULO_LOG_INFO("init device page");
            cameraPage_ = createCameraPage();
            layout->addWidget(cameraPage_);
        }
    } else if (cameraPage_) {
        // The page's grid dimension is kept in gridDim_ so the next camera page starts with the
        // same grid. cameraPage_ is cleared before the page is dropped, and the QPointer<QWidget>
        // copy exists because dropPage takes that type by reference.
        cameraPage_->clear();
        gridDim_ = cameraPage_->gridDim();
        QPointer<QWidget> page = cameraPage_.data();
        cameraPage_ = nullptr;
        dropPage(page, "delete has_dev_page");
    }

    if (status == NetError) {
        if (!net_error_page_) {
            ULO_LOG_INFO("init net error page");
            net_error_page_ = createNetErrorPage();
            layout->addWidget(net_error_page_);
        }
    } else {
        dropPage(net_error_page_, "delete net_error_page");
    }

    // Once the browser has reported itself ready, each return to this view restarts web sign-in at
    // once. Before that, the page is requested only once, and onLoginViewInited sends toLoginByWeb
    // later.
    if (status == LoginView) {
        ULO_LOG_INFO("setVisible login_view");
        if (login_view_) login_view_->setVisible(true);
        if (loginPageInited_) {
            ULO_LOG_INFO("emit toLoginByWeb");
            emit toLoginByWeb();
        } else if (!loginPageRequested_) {
            loginPageRequested_ = true;
            ULO_LOG_INFO("emit initLoginPage_s");
            emit initLoginPage_s();
        }
    }
    // status_ changes only at the end, so the checks above compare against the old status. The
    // queued createLoginView runs later and sees the new one.
    status_ = status;
    // initCompleted goes out once, after the first status. The zero timer lets the current
    // setStatus and its caller finish first.
    if (!initCompletedSent_) {
        initCompletedSent_ = true;
        QTimer::singleShot(0, this, &MainWindowUI::initCompleted);
    }
}

// Runs queued from initLoginPage_s. A second call returns without building another view.
void MainWindowUI::createLoginView() {
    if (login_view_) return;
    login_view_ = new BrowserWebView(content_);
    login_view_->setObjectName(QStringLiteral("login_view_"));
    login_view_->setAttribute(Qt::WA_StyledBackground);
    connect(login_view_, &BrowserWebView::inited, this, &MainWindowUI::onLoginViewInited);
    content_->layout()->addWidget(login_view_);
    // Shown only if the sign-in view is still wanted; the first showing with
    // a size creates the browser, which then reports itself initialised.
    login_view_->setVisible(status_ == LoginView);
}

// Only the first inited counts. If the view was hidden by then because the status moved on, web
// sign-in waits until setStatus returns to LoginView.
void MainWindowUI::onLoginViewInited() {
    if (loginPageInited_) return;
    loginPageInited_ = true;
    if (!login_view_->isHidden()) {
        ULO_LOG_INFO("emit toLoginByWeb");
        emit toLoginByWeb();
    }
}

// Camera-list events fit only the states that wait for or show the list: LoadingDevices, NoDevice
// and HasDevice.
bool MainWindowUI::takesCameraListEvents(Status status) {
    return status == LoadingDevices || status == NoDevice || status == HasDevice;
}

bool MainWindowUI::canRecvCameraListEvent() const {
    if (takesCameraListEvents(status_)) return true;
    ULO_LOG_ERROR("cannot receive camera list event");
    return false;
}

QWidget* MainWindowUI::createLoadingPage() {
    auto* page = new QWidget(content_);
    page->setObjectName(QStringLiteral("loading_page_"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    auto* anim = FrameAnimation::loading(page);
    anim->setObjectName(QStringLiteral("loading_animation_"));
    layout->addWidget(anim, 0, Qt::AlignCenter);
    return page;
}

// Centres picture, text and button between two equal stretches. The texts are set through
// retranslateMessagePage, so building and a language change share one path.
QWidget* MainWindowUI::createMessagePage(const MessagePage& message) {
    auto* page = new QWidget(content_);
    page->setObjectName(QLatin1String(message.page));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    QLabel* picture = PictureLoader::label(QLatin1String(message.picture), page);
    picture->setObjectName(QLatin1String(message.pictureName));
    layout->addWidget(picture);
    auto* label = new QLabel(page);
    label->setObjectName(QLatin1String(message.textName));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* button = new QPushButton(page);
    button->setObjectName(QLatin1String(message.buttonName));
    button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    retranslateMessagePage(page, message);
    return page;
}

// Children are found by the object names in the MessagePage, and any that can't be found are
// skipped.
void MainWindowUI::retranslateMessagePage(QWidget* page, const MessagePage& message) {
    if (!page) return;
    if (auto* l = page->findChild<QLabel*>(QLatin1String(message.textName))) l->setText(tr(message.text));
    if (auto* b = page->findChild<QPushButton*>(QLatin1String(message.buttonName))) b->setText(tr(message.button));
}

QWidget* MainWindowUI::createNoDevicePage() {
    QWidget* page = createMessagePage(kNoDevicePage);
    // The button is looked up by the name createMessagePage gave it.
    connect(page->findChild<QPushButton*>(QLatin1String(kNoDevicePage.buttonName)), &QPushButton::clicked, this,
            &MainWindowUI::onClickStoreBtn);
    return page;
}

QWidget* MainWindowUI::createNetErrorPage() {
    QWidget* page = createMessagePage(kNetErrorPage);
    connect(page->findChild<QPushButton*>(QLatin1String(kNetErrorPage.buttonName)), &QPushButton::clicked, this,
            &MainWindowUI::toRetryLogin);
    return page;
}

CameraPage* MainWindowUI::createCameraPage() {
    // The page gets the window, the title bar and line, the last grid dimension and content_ as
    // parent. gridShown keeps the selector in step when the page changes its grid itself.
    auto* page = new CameraPage(window_, {title_bar_, hort_line_}, gridDim_, content_);
    connect(page, &CameraPage::changed, this, &MainWindowUI::gridChanged);
    connect(page, &CameraPage::gridShown, page_mode_cbx_,
            [this](int dim) { page_mode_cbx_->setCurrentIndex(shapeIndex(dim)); });
    connect(page, &CameraPage::zoomButtonClicked, this, &MainWindowUI::zoomButtonClicked);
    return page;
}

// ---- user area -----------------------------------------------------------------

void MainWindowUI::setUser(const QString& name, const QString& icon) {
    user_name_->setFullText(name);
    // The icon arrives as the picture's bytes in base64 text.
    QPixmap pm;
    // An empty icon, or bytes that don't load, falls back to the default picture.
    if (!icon.isEmpty()) pm.loadFromData(QByteArray::fromBase64(icon.toLatin1()));
    if (pm.isNull()) pm = PictureLoader::load(QStringLiteral(":/res/imgs/default_user.png"));
    user_icon_->setIcon(pm.isNull() ? QIcon() : QIcon(pm));
    // Letter text appears only if no picture loaded at all. For "alice" that is "A", passed
    // through PeerText::buttonText.
    user_icon_->setText(pm.isNull() && !name.isEmpty() ? PeerText::buttonText(name.left(1).toUpper()) : QString());
}

void MainWindowUI::showSignInRefused() {
    // Remembered so retranslate can set the text again. It shows only while the sign-in view is
    // current, and setStatus hides it when that view is left.
    signInRefused_ = true;
    login_msg_->setText(tr(kSignInRefusedText));
    login_msg_->setVisible(status_ == LoginView);
}

void MainWindowUI::clearUser() {
    user_name_->setFullText(QString());
    user_icon_->setIcon(QIcon());
    user_icon_->setText(QString());
}

void MainWindowUI::setRoomList(const RoomList& rooms, const QString& userId) {
    // Rooms and user id are kept for the next camera list. The layout menu is refilled because
    // saved layouts are stored per user id.
    rooms_ = rooms.rooms();
    userId_ = userId;
    share_->setUser(userId);
    refreshLayoutMenu();
}

// ---- camera list ---------------------------------------------------------------

void MainWindowUI::onDeviceListLoaded(QList<AbstractCameraSession*> dev_lst) {
    ULO_LOG_INFO("onDeviceListLoaded, count = " << dev_lst.size());
    if (exiting) return;
    if (!canRecvCameraListEvent()) return;
    // An empty list leads to the no-device page. Otherwise setStatus(HasDevice) guarantees the
    // camera page exists before it is filled.
    if (dev_lst.isEmpty()) {
        setStatus(NoDevice);
        return;
    }
    setStatus(HasDevice);
    cameraPage_->setCameras(dev_lst, rooms_, userId_);
    share_->setCameras(dev_lst);
    // The keys act on the grid at once, without a click into it first.
    QWidget* focus = QApplication::focusWidget();
    // The grid keyboard takes focus only when nothing visible inside this window already has it,
    // so a widget in use keeps its keys.
    if (!focus || !focus->isVisible() || !window_->isAncestorOf(focus)) keyboard_->focusChosen();
}

void MainWindowUI::onCameraAdded(AbstractCameraSession* client) {
    // Additions outside HasDevice are ignored; the full list arrives through onDeviceListLoaded.
    if (exiting || status_ != HasDevice || !client) return;
    const QString room = client->roomName();
    if (!room.isEmpty()) {
        bool known = false;
        // Rooms are matched by name. An unknown room name gets a room built from the camera, with
        // the name also serving as id, so the camera has a room to be placed under.
        for (const RoomInfo& r : qAsConst(rooms_)) known = known || r.name == room;
        if (!known) {
            qWarning("camera:%s added and it's room:%s not visibile", qUtf8Printable(client->did()),
                     qUtf8Printable(room));
            RoomInfo r;
            r.id = room;
            r.name = room;
            r.icon = client->roomIcon();
            rooms_ << r;
            cameraPage_->addRoom(r);
        }
    }
    cameraPage_->addCamera(client);
    share_->addCamera(client);
}

void MainWindowUI::onCameraRemoved(AbstractCameraSession* client) {
    if (exiting || status_ != HasDevice) return;
    // The share forgets the camera first. A camera the page doesn't hold is only logged.
    share_->removeCamera(client);
    if (!cameraPage_->removeCamera(client))
        qWarning("camera widget not found:%s", client ? qUtf8Printable(client->did()) : "");
}

// ---- grid ----------------------------------------------------------------------

bool MainWindowUI::zoomMode() {
    return VideoSurface::zoomMode();
}

void MainWindowUI::setZoomMode(bool on) {
    VideoSurface::setZoomMode(on);
}

int MainWindowUI::shapeIndex(int shape) {
    // 0 or less gives -1. Otherwise the result is the position of shapeOf(shape) in allShapes, or
    // -1 if it isn't listed.
    return shape <= 0 ? -1 : int(GridGeometry::allShapes().indexOf(GridGeometry::shapeOf(shape)));
}

void MainWindowUI::onViewModeChanged(int index) {
    const QVector<GridGeometry::GridShape>& shapes = GridGeometry::allShapes();
    // An index outside the shape list stores 1. The choice is stored even without a camera page;
    // gridDim_ changes only when a page exists.
    const int n = index >= 0 && index < shapes.size() ? int(shapes.at(index)) : 1;
    StoredSettings::kPageMode.setValue(n);
    if (cameraPage_) setGridMode(n);
}

QStringList MainWindowUI::savedLayoutNames() const {
    QStringList names;
    // Saved layouts are read fresh for the current user on each call.
    const SavedLayouts layouts(userId_);
    for (const SavedLayout& l : layouts.all()) names << l.name;
    return names;
}

bool MainWindowUI::saveLayoutAs(const QString& name) {
    if (!cameraPage_) return false;
    SavedLayout layout;
    layout.name = name.trimmed();
    // The shape is normalised through shapeOf, and the cells are the page's cellDids. The menu is
    // refilled whether or not the save succeeded.
    layout.shape = int(GridGeometry::shapeOf(cameraPage_->gridDim()));
    layout.cells = cameraPage_->cellDids();
    const bool saved = SavedLayouts(userId_).save(layout);
    refreshLayoutMenu();
    return saved;
}

void MainWindowUI::refreshLayoutMenu() {
    page_mode_cbx_->listWidget()->setSavedLayouts(savedLayoutNames());
}

bool MainWindowUI::restoreLayout(const QString& name) {
    const SavedLayouts layouts(userId_);
    const SavedLayout* layout = layouts.find(name);
    // With no page or an unknown name nothing changes. Otherwise gridDim_ and the selector follow
    // the layout's shape before the page shows its cells.
    if (!cameraPage_ || !layout) return false;
    gridDim_ = layout->shape;
    page_mode_cbx_->setCurrentIndex(shapeIndex(layout->shape));
    cameraPage_->showLayout(layout->shape, layout->cells);
    return true;
}

bool MainWindowUI::renameLayout(const QString& from, const QString& to) {
    const bool renamed = SavedLayouts(userId_).rename(from, to.trimmed());
    refreshLayoutMenu();
    return renamed;
}

bool MainWindowUI::deleteLayout(const QString& name) {
    const bool removed = SavedLayouts(userId_).remove(name);
    refreshLayoutMenu();
    return removed;
}

void MainWindowUI::setGridMode(int n) {
    gridDim_ = n;
    if (cameraPage_) cameraPage_->setGrid(n);
}

void MainWindowUI::chooseGrid(int dim) {
    page_mode_cbx_->setCurrentIndex(shapeIndex(dim));
    // onViewModeChanged is called directly instead of relying on the selector's signal, so the
    // grid is stored and applied here.
    onViewModeChanged(shapeIndex(dim));
}

// ---- buttons -------------------------------------------------------------------

void MainWindowUI::onClickLogoutBtn() {
    // Open popups and the face menu close before the dialog. Only an answer of 1 continues, and
    // LoggingOut puts the loading page up before toLogout goes out.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    face_menu_->close();
    if (confirm(tr("Are you sure to quit current account?"), tr("Account Quit")) != 1) return;
    setStatus(LoggingOut);
    ULO_LOG_INFO("click logout button");
    emit toLogout();
}

void MainWindowUI::onClickQuitBtn() {
    // The close button stays on the loading page while the sessions end;
    // closing was decided once and goes on.
    if (exiting) {
        ULO_LOG_INFO("already closing, ignore the close button");
        return;
    }
    // exiting is set only after agreement, so a refused dialog leaves the close button usable.
    if (confirm(tr("Are you sure to close app?"), tr("Application Quit")) != 1) return;
    exiting = true;
    ULO_LOG_INFO("onClickQuitBtn begin setStatus Exiting");
    setStatus(Exiting);
    ULO_LOG_INFO("onClickQuitBtn end setStatus Exiting");
    emit toCloseApp();
}

void MainWindowUI::onClickStoreBtn() {
    // A stored store URL wins; otherwise the deployment's default is used.
    const QString url = StoredSettings::kStoreUrl.valueOr(Deployment::instance().storeUrl);
    WebAddress::open(url, "store address");
    VyStat::reportAction(QStringLiteral("goto_vendu_btn"));
}

void MainWindowUI::slotFaceMenuAboutClicked() {
    emit showAbout();
}

ShortcutsSheet* MainWindowUI::shortcutsSheet() const {
    return shortcuts_sheet_.data();
}

void MainWindowUI::showShortcuts() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    // Created on first use with the window as parent, then kept for reuse.
    if (!shortcuts_sheet_) shortcuts_sheet_ = new ShortcutsSheet(window_);
    shortcuts_sheet_->open();
}

// ---- language ------------------------------------------------------------------

bool MainWindowUI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::LanguageChange) retranslate();
    // The event always continues to the base filter and is never consumed.
    return QObject::eventFilter(watched, event);
}

void MainWindowUI::retranslate() {
    // Only pages that exist are retranslated, and the message only while a refusal is remembered.
    if (signInRefused_) login_msg_->setText(tr(kSignInRefusedText));
    retranslateMessagePage(no_dev_page_, kNoDevicePage);
    retranslateMessagePage(net_error_page_, kNetErrorPage);
}
