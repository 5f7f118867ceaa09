#include "app/window/main_window_ui.h"

#include "app/tile/revovova_widget.h"
#include "app/tile/video_surface.h"
#include "app/window/face_menu.h"
#include "app/window/frameless_helper.h"
#include "app/window/grid_geometry.h"
#include "app/window/grid_keyboard.h"
#include "app/window/language_switcher.h"
#include "app/window/q_frame_device_list.h"
#include "app/window/room_list_bar.h"
#include "app/window/shortcuts_sheet.h"
#include "app/window/title_bar.h"
#include "app/window/view_mode_widget.h"
#include "app/window/web_address.h"
#include "camera/session/revovova_client.h"
#include "controls/frame_animation.h"
#include "controls/m_cef_web_view.h"
#include "controls/m_elided_label.h"
#include "controls/m_message_box.h"
#include "controls/m_navigate_bar.h"
#include "controls/peer_text.h"
#include "controls/picture_loader.h"
#include "controls/tool_tip_event_filter.h"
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
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Text and object name of the labels and buttons of the simple pages, kept
// so that a language change can set them again.
const char* const kNoDevText = QT_TRANSLATE_NOOP("MainWindowUI", "no camerar, please goto vendu.");
const char* const kStoreText = QT_TRANSLATE_NOOP("MainWindowUI", "VenduStore");
const char* const kNetErrText = QT_TRANSLATE_NOOP("MainWindowUI", "net error,click to retry.");
const char* const kRetryText = QT_TRANSLATE_NOOP("MainWindowUI", "Retry");
const char* const kSignInRefusedText =
    QT_TRANSLATE_NOOP("MainWindowUI", "The account service refused the sign-in. Please sign in again.");

QString statusName(int s) {
    static const char* const names[] = {"0",        "Initializing", "LoginView", "LoggingIn",  "LoadingDevices",
                                        "NetError", "NoDevice",     "HasDevice", "LoggingOut", "Exiting"};
    return (s >= 0 && s <= 9) ? QLatin1String(names[s]) : QString::number(s);
}

}  // namespace

const MainWindowUI::MessagePage MainWindowUI::kNoDevicePage{
    "no_dev_page_", ":/res/imgs/no_dev.png", "no_dev_img_", kNoDevText, "no_dev_label_", kStoreText, "goto_vendu_btn_"};
const MainWindowUI::MessagePage MainWindowUI::kNetErrorPage{"net_error_page_", ":/res/imgs/net_err.png", "net_err_img",
                                                            kNetErrText,       "net_err_label",          kRetryText,
                                                            "retry_login_btn_"};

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
    area->setVisible(false);

    face_menu_ = new FaceMenu(window);
    face_menu_->setCurrentLanguage(LanguageSwitcher::currentLanguage());
    face_menu_->setCurrentCountry(ClientConfig::instance().settings().machineCode);
    connect(user_icon_, &QPushButton::clicked, this,
            [this] { face_menu_->popup(user_icon_->mapToGlobal(QPoint(0, user_icon_->height()))); });
    connect(face_menu_, &FaceMenu::languageChosen, this, [this](int id) {
        emit languageChosen(id);
        face_menu_->setCurrentLanguage(LanguageSwitcher::currentLanguage());
    });
    connect(face_menu_, &FaceMenu::countryChosen, this, &MainWindowUI::countryChosen);
    connect(face_menu_, &FaceMenu::aboutClicked, this, &MainWindowUI::slotFaceMenuAboutClicked);
    connect(face_menu_, &FaceMenu::logoutClicked, this, &MainWindowUI::onClickLogoutBtn);
    connect(face_menu_, &FaceMenu::shortcutsClicked, this, &MainWindowUI::showShortcuts);

    keyboard_ = new GridKeyboard(this);
    connect(this, &MainWindowUI::gridChanged, keyboard_, &GridKeyboard::refresh);
    connect(keyboard_, &GridKeyboard::shortcutsRequested, this, &MainWindowUI::showShortcuts);

    // The stored grid choice; values outside 0..3 read as 0 (never chosen).
    int mode = StoredSettings::kPageMode.value();
    if (mode < 0 || mode > 3) mode = 0;
    pager_.setDim(mode);
    page_mode_cbx_->setCurrentIndex(mode - 1);
    connect(page_mode_cbx_, &ViewModeWidget::currentIndexChanged, this, &MainWindowUI::onViewModeChanged);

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

    frameless_ = new FramelessHelper(window);
    window->installEventFilter(this);

    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) window->resize(initialWindowSize(screen->availableGeometry().size()));
    window->setMinimumSize(660, 470);
    confirm_ = [this](const QString& text, const QString& title) {
        MMessageBox box(window_);
        return box.exec(text, title);
    };
}

MainWindowUI::~MainWindowUI() = default;

QSize MainWindowUI::initialWindowSize(const QSize& screen) {
    return GridGeometry::firstWindowSize(screen);
}

int MainWindowUI::confirm(const QString& text, const QString& title) {
    return confirm_ ? confirm_(text, title) : 0;
}

// ---- status and pages -------------------------------------------------------

void MainWindowUI::dropPage(QPointer<QWidget>& page, const char* logLine) {
    if (!page) return;
    ULO_LOG_INFO(logLine);
    // Deferred: the page's own button may be what started this change.
    page->hide();
    page->deleteLater();
    page = nullptr;
}

void MainWindowUI::setStatus(Status status) {
    ULO_LOG_INFO("setStatus " << statusName(status_) << " -> " << statusName(status));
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
    if (status_ == LoginView) {
        signInRefused_ = false;
        login_msg_->hide();
    }
    title_bar_->customArea()->setVisible(status == NoDevice || status == HasDevice);
    ULO_LOG_INFO("title_bar completed");

    auto* layout = static_cast<QVBoxLayout*>(content_->layout());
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
        if (!has_dev_page_) {
            ULO_LOG_INFO("init device page");
            has_dev_page_ = createHasDevicePage();
            layout->addWidget(has_dev_page_);
        }
    } else if (has_dev_page_) {
        if (fullscreenTile()) leaveFullscreen();
        dropTiles();
        dropPage(has_dev_page_, "delete has_dev_page");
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
    status_ = status;
    if (!initCompletedSent_) {
        initCompletedSent_ = true;
        QTimer::singleShot(0, this, &MainWindowUI::initCompleted);
    }
}

void MainWindowUI::createLoginView() {
    if (login_view_) return;
    login_view_ = new MCefWebView(content_);
    login_view_->setObjectName(QStringLiteral("login_view_"));
    login_view_->setAttribute(Qt::WA_StyledBackground);
    connect(login_view_, &MCefWebView::inited, this, &MainWindowUI::onLoginViewInited);
    content_->layout()->addWidget(login_view_);
    // Shown only if the sign-in view is still wanted; the first showing with
    // a size creates the browser, which then reports itself initialised.
    login_view_->setVisible(status_ == LoginView);
}

void MainWindowUI::onLoginViewInited() {
    if (loginPageInited_) return;
    loginPageInited_ = true;
    if (!login_view_->isHidden()) {
        ULO_LOG_INFO("emit toLoginByWeb");
        emit toLoginByWeb();
    }
}

bool MainWindowUI::takesCameraListEvents(int status) {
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

void MainWindowUI::retranslateMessagePage(QWidget* page, const MessagePage& message) {
    if (!page) return;
    if (auto* l = page->findChild<QLabel*>(QLatin1String(message.textName))) l->setText(tr(message.text));
    if (auto* b = page->findChild<QPushButton*>(QLatin1String(message.buttonName))) b->setText(tr(message.button));
}

QWidget* MainWindowUI::createNoDevicePage() {
    QWidget* page = createMessagePage(kNoDevicePage);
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

QWidget* MainWindowUI::createHasDevicePage() {
    auto* page = new QWidget(content_);
    page->setObjectName(QStringLiteral("has_dev_page_"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    left_bar_ = new QFrame(page);
    left_bar_->setObjectName(QStringLiteral("left_bar_"));
    leftBarWidth_ = kLeftBarWidth;
    left_bar_->setFixedWidth(leftBarWidth_);
    auto* leftLayout = new QVBoxLayout(left_bar_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    room_bar_ = new RoomListBar(left_bar_);
    leftLayout->addWidget(room_bar_);
    connect(room_bar_, &RoomListBar::roomChosen, this, &MainWindowUI::onRoomChosen);
    connect(room_bar_, &RoomListBar::wantedWidthChanged, this, &MainWindowUI::fitLeftBar);

    grid_frame_ = new QFrameDeviceList(page);
    connect(grid_frame_, &QFrameDeviceList::signalWheelEvent, this, &MainWindowUI::slotQFrameDeviceListWheelEvent);
    connect(grid_frame_, &QFrameDeviceList::resized, this, &MainWindowUI::layoutGrid);

    bottom_bar_ = new QFrame(page);
    bottom_bar_->setObjectName(QStringLiteral("bottom_bar_"));
    bottom_bar_->setFixedHeight(kBottomBarHeight);
    auto* bottomLayout = new QHBoxLayout(bottom_bar_);
    bottomLayout->setContentsMargins(leftBarWidth_, 0, 12, 0);
    nav_bar_ = new MNavigateBar(bottom_bar_);
    connect(nav_bar_, &MNavigateBar::pageNumberChanged, this, &MainWindowUI::onPageViewChanged);
    zoom_btn_ = new QPushButton(bottom_bar_);
    zoom_btn_->setObjectName(QStringLiteral("QPushButtonZoom"));
    zoom_btn_->setCheckable(true);
    zoom_btn_->setChecked(zoomMode());
    zoom_btn_->setIcon(QIcon(QStringLiteral(":/res/imgs/zoom_mode.png")));
    new tooltips::ToolTipEventFilter(zoom_btn_, "ULOToolTipZoomTitle", "ULOToolTipZoomContent");
    connect(zoom_btn_, &QPushButton::clicked, this, &MainWindowUI::zoomButtonClicked);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(nav_bar_);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(zoom_btn_);

    grid->addWidget(left_bar_, 0, 0);
    grid->addWidget(grid_frame_, 0, 1);
    grid->addWidget(bottom_bar_, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    fitLeftBar();
    return page;
}

// ---- user area -----------------------------------------------------------------

void MainWindowUI::setUser(const QString& name, const QString& icon) {
    user_name_->setFullText(name);
    // The icon arrives as the picture's bytes in base64 text.
    QPixmap pm;
    if (!icon.isEmpty()) pm.loadFromData(QByteArray::fromBase64(icon.toLatin1()));
    if (pm.isNull()) pm = PictureLoader::load(QStringLiteral(":/res/imgs/default_user.png"));
    user_icon_->setIcon(pm.isNull() ? QIcon() : QIcon(pm));
    user_icon_->setText(pm.isNull() && !name.isEmpty() ? PeerText::buttonText(name.left(1).toUpper()) : QString());
}

void MainWindowUI::showSignInRefused() {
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
    rooms_ = rooms.rooms();
    userId_ = userId;
}

// ---- camera list ---------------------------------------------------------------

ReVovovaWidget* MainWindowUI::createTile(ReVovovaClient* client) {
    auto* tile = new ReVovovaWidget(client, grid_frame_);
    tile->hide();
    tileClients_.insert(tile, client);
    tile->setSharesPage(pager_.dim() > 1);
    connect(tile, &ReVovovaWidget::enterFullscreen, this, &MainWindowUI::onTileEnterFullscreen, Qt::QueuedConnection);
    connect(tile, &ReVovovaWidget::leaveFullscreen, this, &MainWindowUI::onTileLeaveFullscreen, Qt::QueuedConnection);
    connect(tile, &ReVovovaWidget::signalWheelEvent, this, &MainWindowUI::slotCameraWidgetWheelEvent);
    return tile;
}

void MainWindowUI::dropTiles() {
    for (ReVovovaWidget* t : allTiles) {
        t->hide();
        t->deleteLater();
    }
    for (QWidget* p : placeholders_) p->deleteLater();
    allTiles.clear();
    tileClients_.clear();
    pager_.clear();
    shownItems_.clear();
    placeholders_.clear();
    fullscreen_.forget();
}

void MainWindowUI::onDeviceListLoaded(QList<ReVovovaClient*> dev_lst) {
    ULO_LOG_INFO("onDeviceListLoaded, count = " << dev_lst.size());
    if (exiting) return;
    if (!canRecvCameraListEvent()) return;
    if (dev_lst.isEmpty()) {
        setStatus(NoDevice);
        return;
    }
    setStatus(HasDevice);
    if (fullscreenTile()) leaveFullscreen();
    dropTiles();
    for (ReVovovaClient* client : dev_lst) allTiles << createTile(client);
    room_bar_->setRooms(rooms_, userId_);
    room_bar_->emitCurrent();
    // The keys act on the grid at once, without a click into it first.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->isVisible() || !window_->isAncestorOf(focus)) keyboard_->focusChosen();
}

void MainWindowUI::onCameraAdded(ReVovovaClient* client) {
    if (exiting || status_ != HasDevice || !client) return;
    const QString room = client->roomName();
    if (!room.isEmpty()) {
        bool known = false;
        for (const RoomInfo& r : qAsConst(rooms_)) known = known || r.name == room;
        if (!known) {
            qWarning("camera:%s added and it's room:%s not visibile", qUtf8Printable(client->did()),
                     qUtf8Printable(room));
            RoomInfo r;
            r.id = room;
            r.name = room;
            r.icon = client->roomIcon();
            rooms_ << r;
            room_bar_->addRoom(r);
        }
    }
    allTiles << createTile(client);
    reapplyRoomFilter();
}

void MainWindowUI::onCameraRemoved(ReVovovaClient* client) {
    if (exiting || status_ != HasDevice) return;
    ReVovovaWidget* tile = nullptr;
    for (ReVovovaWidget* t : qAsConst(allTiles))
        if (clientOf(t) == client) tile = t;
    if (!tile) {
        qWarning("camera widget not found:%s", client ? qUtf8Printable(client->did()) : "");
        return;
    }
    if (tile == fullscreenTile()) {
        qWarning("camera wa removed! that it is fullscreen now");
        leaveFullscreen();
    }
    // Stay on the same page: the current tile passes to its successor.
    allTiles.removeAll(tile);
    tileClients_.remove(tile);
    pager_.remove(tile);
    shownItems_.removeAll(tile);
    tile->hide();
    tile->deleteLater();
    setGridMode(pager_.dim());
}

// ---- rooms ---------------------------------------------------------------------

void MainWindowUI::onRoomChosen(const RoomChoice& choice) {
    QList<ReVovovaWidget*> tiles;
    for (ReVovovaWidget* t : qAsConst(allTiles))
        if (ReVovovaClient* c = clientOf(t)) {
            if (choice.selects(c->roomName(), c->isShared(), rooms_)) tiles << t;
        }
    pager_.setTiles(tiles);
    setGridMode(pager_.dim());
}

void MainWindowUI::reapplyRoomFilter() {
    if (room_bar_) onRoomChosen(room_bar_->choice());
}

void MainWindowUI::fitLeftBar() {
    if (!left_bar_ || !room_bar_) return;
    left_bar_->ensurePolished();
    const int wanted = room_bar_->wantedWidth() + 2 * static_cast<QFrame*>(left_bar_)->frameWidth();
    const int width = qBound(int(kLeftBarWidth), wanted, int(kLeftBarMaxWidth));
    if (width == leftBarWidth_) return;
    leftBarWidth_ = width;
    left_bar_->setFixedWidth(width);
    // The paging stays centred under the grid.
    bottom_bar_->layout()->setContentsMargins(width, 0, 12, 0);
    layoutGrid();
}

// ---- grid ----------------------------------------------------------------------

bool MainWindowUI::zoomMode() {
    return VideoSurface::zoomMode();
}

void MainWindowUI::setZoomMode(bool on) {
    VideoSurface::setZoomMode(on);
}

int MainWindowUI::tilesPerPage() const {
    return pager_.perPage();
}

int MainWindowUI::pageOf(ReVovovaWidget* tile) const {
    return pager_.pageOf(tile);
}

int MainWindowUI::currentPage() const {
    return pager_.currentPage();
}

void MainWindowUI::onViewModeChanged(int index) {
    const int n = index + 1;
    StoredSettings::kPageMode.setValue(n);
    if (has_dev_page_) setGridMode(n);
}

void MainWindowUI::setGridMode(int n) {
    pager_.setDim(n);
    // "Auto" quality follows the grid: SD while a tile shares its page.
    for (ReVovovaWidget* t : allTiles) t->setSharesPage(n > 1);
    if (nav_bar_) nav_bar_->setPages(pager_.pageCount(), currentPage() + 1);
    relayout();
}

void MainWindowUI::onPageViewChanged(int page_num) {
    if (page_num - 1 == currentPage()) return;
    if (!pager_.showPage(page_num - 1)) {
        qWarning("MainWindowUI::onPageViewChanged should never enter");
        return;
    }
    relayout();
}

void MainWindowUI::relayout() {
    if (!grid_frame_ || !has_dev_page_) return;
    // Only a tile that leaves the page is hidden: hiding ends its clip and
    // lets its decoder go, which a tile that stays must keep through a
    // change of the grid, full screen and back, or a camera coming or going.
    const QList<ReVovovaWidget*> pageTiles = pager_.pageTiles();
    for (ReVovovaWidget* t : qAsConst(allTiles))
        if (t != fullscreenTile() && !pageTiles.contains(t)) t->hide();
    shownItems_.clear();
    for (QWidget* p : qAsConst(placeholders_)) p->deleteLater();
    placeholders_.clear();

    const int p = tilesPerPage();
    for (ReVovovaWidget* t : pageTiles) shownItems_ << t;
    QList<QWidget*> fillers;
    for (int i = int(shownItems_.size()); i < p; ++i) {
        auto* empty = new QLabel(grid_frame_);
        empty->setObjectName(QStringLiteral("empty_camera"));
        empty->setAlignment(Qt::AlignCenter);
        const QPixmap pm = PictureLoader::load(QStringLiteral(":/res/imgs/tavio_gray.png"));
        if (!pm.isNull()) empty->setPixmap(pm);
        fillers << empty;
    }
    placeholders_ = fillers;
    for (QWidget* w : qAsConst(shownItems_))
        if (auto* t = qobject_cast<ReVovovaWidget*>(w)) t->setSharesPage(p > 1);
    shownItems_ += fillers;
    // Placed before they show: a tile builds its view at its first showing,
    // at the size it has then.
    layoutGrid();
    for (QWidget* w : qAsConst(shownItems_)) w->show();
}

void MainWindowUI::layoutGrid() {
    if (!has_dev_page_) return;
    QSize area = window_->size();
    if (!title_bar_->isHidden())
        area -= QSize(leftBarWidth_, kTitleBarHeight + GridGeometry::kTitleLineHeight + kBottomBarHeight);
    const QVector<QRect> rects = GridGeometry::tileRects(area, pager_.dim());
    for (int k = 0; k < shownItems_.size() && k < rects.size(); ++k) shownItems_.at(k)->setGeometry(rects.at(k));
    emit gridChanged();
}

void MainWindowUI::chooseTile(ReVovovaWidget* tile) {
    if (!tile || fullscreenTile() || !pager_.tiles().contains(tile)) return;
    // Another page shows as the navigation bar turns it; its first tile is
    // current until the one chosen takes over.
    const int page = pager_.pageOf(tile);
    if (page != currentPage() && nav_bar_) nav_bar_->setCurrentPage(page + 1);
    pager_.setCurrent(tile);
    emit gridChanged();
}

// ---- wheel ---------------------------------------------------------------------

bool MainWindowUI::turnPage(bool forward) {
    // A tile in full screen has the window to itself: paging underneath it
    // would lay the next tile over it.
    if (fullscreenTile() || !nav_bar_) return false;
    const int page = pager_.wheelTarget(forward);
    if (page < 0) return false;
    nav_bar_->setCurrentPage(page + 1);
    return true;
}

void MainWindowUI::wheelPaging(QWheelEvent* event) {
    if (zoomMode() || !event) return;
    turnPage(event->angleDelta().y() < 0);
}

void MainWindowUI::slotCameraWidgetWheelEvent(QWheelEvent* event) {
    wheelPaging(event);
}

void MainWindowUI::slotQFrameDeviceListWheelEvent(QWheelEvent* event) {
    wheelPaging(event);
}

// ---- full screen ---------------------------------------------------------------

void MainWindowUI::onTileEnterFullscreen() {
    auto* tile = qobject_cast<ReVovovaWidget*>(sender());
    if (tile && allTiles.contains(tile) && !fullscreenTile()) enterFullscreen(tile);
}

void MainWindowUI::onTileLeaveFullscreen() {
    auto* tile = qobject_cast<ReVovovaWidget*>(sender());
    if (tile && tile == fullscreenTile()) leaveFullscreen();
}

void MainWindowUI::setFullscreenTile(ReVovovaWidget* tile) {
    if (!tile) {
        if (fullscreenTile()) leaveFullscreen();
    } else if (allTiles.contains(tile) && !fullscreenTile()) {
        enterFullscreen(tile);
    }
}

ReVovovaWidget* MainWindowUI::fullscreenTile() const {
    return static_cast<ReVovovaWidget*>(fullscreen_.tile());
}

void MainWindowUI::enterFullscreen(ReVovovaWidget* tile) {
    fullscreen_.setWindow(window_, {title_bar_, hort_line_, left_bar_, bottom_bar_});
    tile->setFullscreen(true);
    fullscreen_.enter(tile, pager_.dim());
    if (pager_.dim() <= 1) {
        pager_.setDim(1);
        pager_.setCurrent(tile);
        relayout();
        return;
    }
    page_mode_cbx_->setCurrentIndex(0);
    pager_.setDim(1);
    pager_.setCurrent(tile);
    nav_bar_->setPages(int(pager_.tiles().size()), int(pager_.tiles().indexOf(tile)) + 1);
    relayout();
}

void MainWindowUI::leaveFullscreen() {
    const int savedGridDim = fullscreen_.savedGridDim();
    auto* tile = static_cast<ReVovovaWidget*>(fullscreen_.leave());
    if (tile) tile->setFullscreen(false);
    if (tile && pager_.tiles().contains(tile)) pager_.setCurrent(tile);
    if (savedGridDim == pager_.dim()) {
        relayout();
    } else {
        page_mode_cbx_->setCurrentIndex(savedGridDim - 1);
        setGridMode(savedGridDim);
    }
}

// ---- buttons -------------------------------------------------------------------

void MainWindowUI::onClickLogoutBtn() {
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
    if (confirm(tr("Are you sure to close app?"), tr("Application Quit")) != 1) return;
    exiting = true;
    ULO_LOG_INFO("onClickQuitBtn begin setStatus Exiting");
    setStatus(Exiting);
    ULO_LOG_INFO("onClickQuitBtn end setStatus Exiting");
    emit toCloseApp();
}

void MainWindowUI::onClickStoreBtn() {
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
    if (!shortcuts_sheet_) shortcuts_sheet_ = new ShortcutsSheet(window_);
    shortcuts_sheet_->open();
}

// ---- language ------------------------------------------------------------------

bool MainWindowUI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::LanguageChange) retranslate();
    return QObject::eventFilter(watched, event);
}

void MainWindowUI::retranslate() {
    if (signInRefused_) login_msg_->setText(tr(kSignInRefusedText));
    retranslateMessagePage(no_dev_page_, kNoDevicePage);
    retranslateMessagePage(net_error_page_, kNetErrorPage);
}
