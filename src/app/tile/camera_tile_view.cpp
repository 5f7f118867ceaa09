/*
 * Builds and drives the widgets of one camera tile: a stack of state pages, a playing page with
 * the video surface, a bottom bar that slides over the video, a top bar and a notice line. The
 * owning tile widget calls setState and the setters to change what is shown. Button clicks and the
 * pin entry come back out as the view's signals. An event filter on the tile, the playing page,
 * the video area and the surface handles these events: hover slides the bar in and out, double
 * clicks and F11/Escape switch full screen, the wheel zooms or pages, and resizes lay the page out
 * again. The constructor builds everything first and then runs retranslate, which ends by applying
 * the current state_ again, so the first texts are already in the current language.
 */
#include "app/tile/camera_tile_view.h"

#include "app/tile/video_solution_combobox.h"
#include "app/tile/video_surface.h"
#include "app/timeline/motor_control_widget.h"
#include "app/timeline/pin_code_widget.h"
#include "app/timeline/time_line_tools_widget.h"
#include "controls/frame_animation.h"
#include "controls/m_elided_label.h"
#include "controls/picture_loader.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kBarButtonsHeight = 40;

// Reads the tile style sheet from the resources. A resource that cannot be opened gives an empty
// string, so the root is left unstyled and nothing fails.
QString styleSheet() {
    QFile file(QStringLiteral(":/res/css/CameraWidget.css"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Bar buttons take no focus, so clicking one leaves keyboard focus on the tile, where the filter
// reads F11 and Escape. The object name is what the style sheet selects the button by.
QPushButton* barButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A centred column of widgets on a plain overlay page.
QWidget* overlayPage(const char* name, QWidget* parent, std::initializer_list<QWidget*> children) {
    // Each child is moved onto the page, which is why callers build the children with no parent.
    // The page centres the column and centres each child horizontally, with 8 px between children.
    auto* page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(8);
    for (QWidget* child : children) {
        child->setParent(page);
        layout->addWidget(child, 0, Qt::AlignHCenter);
    }
    return page;
}

}  // namespace

// The tile is the QObject parent, so the view is deleted with the tile.
CameraTileView::CameraTileView(QWidget* tile, bool newGeneration, bool motor) : QObject(tile), tile_(tile) {
    build(newGeneration, motor);
    retranslate();
}

// The pages must exist before they go into the stack, and the blank page is shown first. The top
// bar and the notice are made after the pages as children of root_ outside the stack, so they are
// placed by hand and raised above the current page. watchEvents comes last because it needs
// playing_widget_, video_area_ and surface_ to exist.
void CameraTileView::build(bool newGeneration, bool motor) {
    buildRoot();
    buildStatePages(newGeneration);
    buildPlayingPage();
    buildBottomBar(motor);
    for (QWidget* page : {blank_widget_, loading_widget_, stopped_widget_, stopped_sleep_widget_, stopped_error_widget_,
                          auth_widget_, offline_widget_, playing_widget_})
        stack_->addWidget(page);
    stack_->setCurrentWidget(blank_widget_);

    buildTopBar();
    buildNotice();
    watchEvents();
}

// The root under the tile, with its style sheet, and the stack of state pages.
void CameraTileView::buildRoot() {
    // The root fills the tile through a layout with no margins. WA_StyledBackground is needed so
    // that the style sheet background of a plain QWidget is painted.
    root_ = new QWidget(tile_);
    root_->setObjectName(QStringLiteral("QWidgetRoot"));
    root_->setAttribute(Qt::WA_StyledBackground);
    root_->setStyleSheet(styleSheet());
    auto* tileLayout = new QVBoxLayout(tile_);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(root_);

    // StackOne keeps only the current page visible. setState switches pages by pointer, so the
    // order in which pages were added does not matter.
    stack_ = new QStackedLayout(root_);
    stack_->setStackingMode(QStackedLayout::StackOne);
}

// The pages of the states other than playing: loading, stopped, asleep,
// failed, pin code and offline (newGeneration: the pictures of the newer
// cameras).
void CameraTileView::buildStatePages(bool newGeneration) {
    // newGeneration only changes picture names. For example, the sleep picture becomes
    // ":/res/imgs/state_sequencen_sleep_v4.png" instead of ":/res/imgs/state_sequencen_sleep.png".
    const QString v4 = newGeneration ? QStringLiteral("_v4") : QString();

    blank_widget_ = new QWidget(root_);
    blank_widget_->setObjectName(QStringLiteral("blank_widget_"));

    loading_anim_ = FrameAnimation::loading();
    loading_anim_->setObjectName(QStringLiteral("loading_anim_"));
    loading_text_ = new QLabel;
    loading_text_->setObjectName(QStringLiteral("loading_text_"));
    loading_widget_ = overlayPage("loading_widget_", root_, {loading_anim_, loading_text_});

    // Built without a parent; overlayPage reparents it onto the stopped page.
    play_btn_ = barButton("play_btn_", nullptr);
    stopped_widget_ = overlayPage("stopped_widget_", root_, {play_btn_});

    sleep_text_ = new QLabel;
    sleep_text_->setObjectName(QStringLiteral("sleep_text_"));
    wake_up_btn_ = barButton("wake_up_btn", nullptr);
    stopped_sleep_widget_ =
        overlayPage("stopped_sleep_widget_", root_,
                    {PictureLoader::label(QStringLiteral(":/res/imgs/state_sequencen_sleep%1.png").arg(v4), nullptr),
                     sleep_text_, wake_up_btn_});

    error_text_ = new QLabel;
    error_text_->setObjectName(QStringLiteral("error_text_"));
    retry_btn_ = barButton("retry_btn_", nullptr);
    stopped_error_widget_ =
        overlayPage("stopped_error_widget_", root_,
                    {PictureLoader::label(QStringLiteral(":/res/imgs/state_sequencen_fail%1.png").arg(v4), nullptr),
                     error_text_, retry_btn_});

    auth_title_ = new QLabel;
    auth_title_->setObjectName(QStringLiteral("auth_title_"));
    pin_widget_ = new PinCodeWidget;
    auth_err_ = new QLabel;
    auth_err_->setObjectName(QStringLiteral("auth_err_"));
    // The pin error stays hidden until showAuthError is called. The single-shot timer then hides
    // it after kAuthErrorMs.
    auth_err_->hide();
    auth_widget_ = overlayPage("auth_widget_", root_, {auth_title_, pin_widget_, auth_err_});
    authErrorTimer_.setSingleShot(true);
    authErrorTimer_.setInterval(kAuthErrorMs);
    connect(&authErrorTimer_, &QTimer::timeout, auth_err_, &QWidget::hide);

    offline_text_ = new QLabel;
    offline_text_->setObjectName(QStringLiteral("offline_text_"));
    offline_widget_ = overlayPage("offline_widget_", root_, {offline_text_});

    connect(play_btn_, &QPushButton::clicked, this, &CameraTileView::playTriggered);
    connect(retry_btn_, &QPushButton::clicked, this, &CameraTileView::retryTriggered);
    connect(wake_up_btn_, &QPushButton::clicked, this, &CameraTileView::powerOnTriggered);
    // Each completed entry from the pin widget is kept in pin_ and then raises playTriggered, the
    // same signal the Play button sends.
    connect(pin_widget_, &PinCodeWidget::pinCodeChanged, this, [this](const QString& code) {
        pin_ = code;
        emit playTriggered();
    });
}

// Playing: the video area fills the page; the surface inside it is placed
// by hand (it grows and moves when zoomed, the area clips it); the bars
// float above it.
void CameraTileView::buildPlayingPage() {
    // The video area has no layout. layoutPlaying sizes it to the whole page, and
    // VideoSurface::resetZoom and the zoom calls place the surface inside it.
    playing_widget_ = new QWidget(root_);
    playing_widget_->setObjectName(QStringLiteral("playing_widget_"));
    video_area_ = new QWidget(playing_widget_);
    video_area_->setObjectName(QStringLiteral("video_area_"));
    video_area_->setAttribute(Qt::WA_StyledBackground);
    surface_ = new VideoSurface(video_area_);

    // The centred "Buffering..." frame stays hidden until showBuffering. hideBufferingLater hides
    // it again through a single-shot timer of kBufferingHideMs.
    status_info_frame_ = new QFrame(playing_widget_);
    status_info_frame_->setObjectName(QStringLiteral("status_info_frame"));
    p_label_info_ = new QLabel(status_info_frame_);
    p_label_info_->setObjectName(QStringLiteral("p_label_info_"));
    p_label_info_->setAlignment(Qt::AlignCenter);
    (new QHBoxLayout(status_info_frame_))->addWidget(p_label_info_);
    status_info_frame_->hide();
    bufferingHideTimer_.setSingleShot(true);
    bufferingHideTimer_.setInterval(kBufferingHideMs);
    connect(&bufferingHideTimer_, &QTimer::timeout, status_info_frame_, &QWidget::hide);
}

// The bar that slides up over a playing video: the timeline and the tools
// (stop, sound, power, quality, screenshot, full screen), with the motor pad
// beside it where the camera has a motor.
void CameraTileView::buildBottomBar(bool motor) {
    // An invisible marker of where the shown bar sits. It lets mouse events through, so it never
    // takes clicks meant for the video. It is a sibling of the bar, not its parent.
    play_bottom_bar_pos_ = new QWidget(playing_widget_);
    play_bottom_bar_pos_->setObjectName(QStringLiteral("play_bottom_bar_pos_"));
    play_bottom_bar_pos_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The bar has no parent layout because its geometry is animated. It slides between
    // barHiddenRect and barShownRect.
    play_bottom_bar_ = new QFrame(playing_widget_);
    play_bottom_bar_->setObjectName(QStringLiteral("play_bottom_bar_"));
    auto* barLayout = new QVBoxLayout(play_bottom_bar_);
    barLayout->setContentsMargins(8, 0, 8, 0);
    barLayout->setSpacing(0);
    timeline_ = new TimeLineToolsWidget(play_bottom_bar_);
    barLayout->addWidget(timeline_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    stop_play_btn_ = barButton("stop_play_btn_", play_bottom_bar_);
    quality_cbx_ = new VideoSolutionCombobox(play_bottom_bar_);
    sound_btn_ = barButton("sound_btn_", play_bottom_bar_);
    mute_btn_ = barButton("mute_btn_", play_bottom_bar_);
    // Only one of sound/mute is shown at a time (setAudioOn picks it), and the same holds for the
    // two full-screen buttons (setFullscreen picks).
    mute_btn_->hide();
    sleep_btn_ = barButton("QPushButtonSleep", play_bottom_bar_);
    screenshot_btn_ = barButton("QPushButtonScreenshot", play_bottom_bar_);
    record_btn_ = barButton("record_btn_", play_bottom_bar_);
    full_screen_btn_ = barButton("full_screen_btn_", play_bottom_bar_);
    normal_screen_btn_ = barButton("normal_screen_btn_", play_bottom_bar_);
    normal_screen_btn_->hide();
    buttons->addWidget(stop_play_btn_);
    buttons->addWidget(sound_btn_);
    buttons->addWidget(mute_btn_);
    buttons->addWidget(sleep_btn_);
    buttons->addStretch(1);
    buttons->addWidget(quality_cbx_);
    buttons->addWidget(screenshot_btn_);
    buttons->addWidget(record_btn_);
    buttons->addWidget(full_screen_btn_);
    buttons->addWidget(normal_screen_btn_);
    barLayout->addLayout(buttons);
    play_bottom_bar_->hide();

    // Without a motor, motor_widget_ stays null, and every later use checks for that.
    if (motor) {
        // The bar's companion: shown and hidden with it.
        motor_widget_ = new MotorControlWidget(playing_widget_);
        motor_widget_->setObjectName(QStringLiteral("motor_widget_"));
        motor_widget_->hide();
        connect(motor_widget_, &MotorControlWidget::motorDirectionTriggered, this,
                &CameraTileView::motorDirectionTriggered);
    }

    // The animation moves the bar's geometry. After a backward run (hiding), the finished handler
    // hides the bar and motor pad. After a forward run, it leaves them shown.
    barAnimation_ = new QPropertyAnimation(play_bottom_bar_, "geometry", this);
    barAnimation_->setDuration(kBarSlideMs);
    connect(barAnimation_, &QPropertyAnimation::finished, this, [this] {
        if (barAnimation_->direction() == QAbstractAnimation::Backward) {
            play_bottom_bar_->hide();
            if (motor_widget_) motor_widget_->hide();
        }
    });

    // Each bar button only re-emits a view signal; the tile decides what the click does.
    connect(sleep_btn_, &QPushButton::clicked, this, &CameraTileView::powerOffTriggered);
    connect(stop_play_btn_, &QPushButton::clicked, this, &CameraTileView::stopPlayTriggered);
    connect(sound_btn_, &QPushButton::clicked, this, &CameraTileView::soundOnTriggered);
    connect(mute_btn_, &QPushButton::clicked, this, &CameraTileView::soundOffTriggered);
    connect(full_screen_btn_, &QPushButton::clicked, this, &CameraTileView::enterFullscreen);
    connect(normal_screen_btn_, &QPushButton::clicked, this, &CameraTileView::leaveFullscreen);
    connect(screenshot_btn_, &QPushButton::clicked, this, &CameraTileView::slotQPushButtonScreenshotClicked);
    connect(record_btn_, &QPushButton::clicked, this, &CameraTileView::recordTriggered);
    connect(quality_cbx_, &VideoSolutionCombobox::currentQualityChanged, this, &CameraTileView::qualityChanged);
    connect(timeline_, &TimeLineToolsWidget::signalWheelEvent, this,
            &CameraTileView::slotsTimeLineToolsWidgetWheelEvent);
}

// The top bar floats above every page: the camera's name, the capture
// time, the speed and the online flag.
void CameraTileView::buildTopBar() {
    // The top bar sits outside the stack, so it covers every page. Its width is set again on each
    // tile resize in the event filter and in layoutPlaying.
    play_top_bar_ = new QFrame(root_);
    play_top_bar_->setObjectName(QStringLiteral("play_top_bar_"));
    auto* top = new QHBoxLayout(play_top_bar_);
    top->setContentsMargins(10, 0, 10, 0);
    top->setSpacing(10);
    // The camera's name is chosen by its owner, who may be another account:
    // plain text, cut with "…" before it reaches the capture time.
    name_label_ = new MElidedLabel(play_top_bar_);
    name_label_->setObjectName(QStringLiteral("name_label_"));
    timestamp_label_ = new QLabel(play_top_bar_);
    timestamp_label_->setObjectName(QStringLiteral("timestamp_label_"));
    speed_label_ = new QLabel(play_top_bar_);
    speed_label_->setObjectName(QStringLiteral("speed_label_"));
    record_dot_ = new QLabel(play_top_bar_);
    record_dot_->setObjectName(QStringLiteral("record_dot_"));
    record_dot_->setFixedSize(10, 10);
    record_dot_->hide();
    record_length_ = new QLabel(play_top_bar_);
    record_length_->setObjectName(QStringLiteral("record_length_"));
    record_length_->hide();
    share_badge_ = new QLabel(play_top_bar_);
    share_badge_->setObjectName(QStringLiteral("share_badge_"));
    share_badge_->setAlignment(Qt::AlignCenter);
    share_badge_->setFixedHeight(18);
    share_badge_->setMinimumWidth(18);
    // The badge is a pill: a border radius of 9 is half its fixed height of 18. With a minimum
    // width of 18, a one-digit count shows as a circle.
    share_badge_->setStyleSheet(
        QStringLiteral("QLabel#share_badge_ { color: #FFFFFF; background-color: #2F80ED; border-radius: 9px;"
                       " padding: 0px 5px; font-size: 11px; font-weight: bold; }"));
    // Hidden until setShareReaders reports more than zero readers.
    share_badge_->hide();
    online_flag_ = new QLabel(play_top_bar_);
    online_flag_->setObjectName(QStringLiteral("online_flag_"));
    offline_flag_ = new QLabel(play_top_bar_);
    offline_flag_->setObjectName(QStringLiteral("offline_flag_"));
    offline_flag_->hide();
    top->addWidget(name_label_);
    top->addStretch(1);
    top->addWidget(record_dot_);
    top->addWidget(record_length_);
    top->addWidget(share_badge_);
    top->addWidget(timestamp_label_);
    top->addWidget(speed_label_);
    top->addWidget(online_flag_);
    top->addWidget(offline_flag_);
    // The view is built on the first show, after the tile already has its
    // size: the bar spans the tile from the start, not the new root's size.
    play_top_bar_->setGeometry(0, 0, tile_->width(), kTopBarHeight);
    play_top_bar_->raise();
}

// A line of news about the tile (a screenshot that could not be saved),
// below the top bar over whatever state is shown.
void CameraTileView::buildNotice() {
    // Plain text means the message is never read as rich text. Word wrap and heightForWidth in
    // placeNotice let a long message grow downward.
    notice_label_ = new QLabel(root_);
    notice_label_->setObjectName(QStringLiteral("tile_notice_"));
    notice_label_->setTextFormat(Qt::PlainText);
    notice_label_->setWordWrap(true);
    notice_label_->setAlignment(Qt::AlignCenter);
    notice_label_->hide();
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(kNoticeMs);
    connect(&noticeTimer_, &QTimer::timeout, notice_label_, &QWidget::hide);
}

// Hover, keys, double clicks and the wheel over the tile and its video.
void CameraTileView::watchEvents() {
    // WA_Hover makes the tile receive HoverEnter and HoverLeave. StrongFocus lets it take keyboard
    // focus so key releases reach the filter.
    tile_->setAttribute(Qt::WA_Hover);
    tile_->setFocusPolicy(Qt::StrongFocus);
    // The one filter serves all four objects, and eventFilter tells by the watched object which of
    // them an event came from.
    for (QObject* watched : {static_cast<QObject*>(tile_), static_cast<QObject*>(playing_widget_),
                             static_cast<QObject*>(video_area_), static_cast<QObject*>(surface_)})
        watched->installEventFilter(this);
}

void CameraTileView::retranslate() {
    // The %n form picks the plural text for the current reader count.
    if (share_badge_) share_badge_->setToolTip(tr("Shared: %n reader(s)", nullptr, shareReaders_));
    // Cleared here; the setState call at the end refills it if a loading state is current.
    loading_text_->setText(QString());
    play_btn_->setText(tr("Play"));
    sleep_text_->setText(tr("Camera is sleep"));
    wake_up_btn_->setText(tr("wakeup"));
    retry_btn_->setText(tr("Click to retry"));
    auth_title_->setText(tr("Please enter the pin code"));
    offline_text_->setText(tr("Offline"));
    online_flag_->setText(tr("online"));
    offline_flag_->setText(tr("offline"));
    p_label_info_->setText(tr("Buffering..."));
    // The bar's buttons are pictures; where a picture is missing the button
    // carries its name, so that it is never a blank box.
    const struct {
        QPushButton* button;
        QString text;
        const char* picture;
    } bar[] = {{stop_play_btn_, tr("Stop Play"), ":/res/imgs/stop_play.png"},
               {sound_btn_, tr("AudioOn"), ":/res/imgs/sound_off.png"},
               {mute_btn_, tr("AudioOff"), ":/res/imgs/sound_on.png"},
               {sleep_btn_, tr("QPushButtonSleep"), ":/res/imgs/sleep.png"},
               {screenshot_btn_, tr("QPushButtonScreenshot"), ":/res/imgs/screenshot.png"},
               {full_screen_btn_, tr("FullScreen"), ":/res/imgs/full_screen.png"},
               {normal_screen_btn_, tr("ExitFullScreen"), ":/res/imgs/normal_screen.png"}};
    // Each button always gets its tooltip. The button shows text only when its picture resource is
    // missing, so it is never an empty box.
    for (const auto& b : bar) {
        b.button->setToolTip(b.text);
        b.button->setText(QFile::exists(QLatin1String(b.picture)) ? QString() : b.text);
    }
    // An unavailable sound output keeps its own tooltip in place of the generic "AudioOn" set in
    // the loop.
    if (audioUnavailable_) sound_btn_->setToolTip(audioUnavailableTip());
    retranslateRecordButton();
    quality_cbx_->retranslate();
    // Running setState on the unchanged state refills the loading text in the new language.
    // Because the state does not change, the typed pin digits are kept.
    setState(state_);
}

QWidget* CameraTileView::currentOverlay() const {
    return stack_->currentWidget();
}

// Five states (ReadingProperties, AuthingPin, Connecting, Disconnecting, PreparingPlay) share the
// loading page and differ only in its text. Any state the switch does not list shows the blank
// page. For example, Connecting shows the loading page with "Establishing a safe connection...",
// while Failed shows the error page.
void CameraTileView::setState(TileState state) {
    const TileState before = state_;
    state_ = state;
    QWidget* page = blank_widget_;
    QString loading;
    switch (state) {
        case TileState::ReadingProperties: loading = tr("Reading properties..."); break;
        case TileState::AuthingPin: loading = tr("Authing pincode..."); break;
        case TileState::Connecting: loading = tr("Establishing a safe connection..."); break;
        case TileState::Disconnecting: loading = tr("Disconnecting..."); break;
        case TileState::PreparingPlay: loading = tr("Preparing to play..."); break;
        case TileState::Stopped: page = stopped_widget_; break;
        case TileState::Sleeping: page = stopped_sleep_widget_; break;
        case TileState::Failed: page = stopped_error_widget_; break;
        case TileState::AuthInput: page = auth_widget_; break;
        case TileState::Playing: page = playing_widget_; break;
        case TileState::Offline: page = offline_widget_; break;
        default: break;
    }
    if (!loading.isEmpty()) {
        page = loading_widget_;
        loading_text_->setText(loading);
    }
    stack_->setCurrentWidget(page);
    // Raised after every page switch so the new page never covers the top bar.
    play_top_bar_->raise();
    // The loading animation runs while its page shows (FrameAnimation).
    const bool playing = state == TileState::Playing;
    timestamp_label_->setVisible(playing);
    speed_label_->setVisible(playing);
    // On entering Playing, the page is laid out. If the pointer is already over the tile, the bar
    // slides in without waiting for a new hover.
    if (playing) {
        layoutPlaying();
        if (before != TileState::Playing && hovered_) showBottomBar();
    } else if (before == TileState::Playing) {
        barAnimation_->stop();
        barShown_ = false;
        play_bottom_bar_->hide();
        if (motor_widget_) motor_widget_->hide();
        status_info_frame_->hide();
        surface_->clearFrame();
    }
    // Entering the panel starts a new code; staying on it (a language switch,
    // a repeated report) keeps the digits typed so far.
    if (state == TileState::AuthInput && before != TileState::AuthInput) pin_widget_->reset();
}

void CameraTileView::setName(const QString& name) {
    name_label_->setFullText(name);
}

// Exactly one of the two flags is visible.
void CameraTileView::setOnline(bool online) {
    online_flag_->setVisible(online);
    offline_flag_->setVisible(!online);
}

void CameraTileView::setErrorText(const QString& text) {
    error_text_->setText(text);
}

void CameraTileView::setSpeedText(const QString& text) {
    speed_label_->setText(text);
}

void CameraTileView::setTimestampText(const QString& text) {
    timestamp_label_->setText(text);
}

// isHidden reads the label's own flag, so this reports what setState asked for even while the tile
// or its page is not on screen.
bool CameraTileView::isTimestampVisible() const {
    return !timestamp_label_->isHidden();
}

// Forgets the stored code and also clears the digits on the pin widget.
void CameraTileView::clearPinCode() {
    pin_.clear();
    pin_widget_->reset();
}

// Each call restarts the timer, so the error stays up for kAuthErrorMs after the most recent call.
void CameraTileView::showAuthError(const QString& text) {
    auth_err_->setText(text);
    auth_err_->show();
    authErrorTimer_.start();
}

bool CameraTileView::isAuthErrorVisible() const {
    return !auth_err_->isHidden();
}

void CameraTileView::setQuality(VideoQuality quality) {
    quality_cbx_->setCurrentQuality(quality);
}

// With sound on, the mute button is the one offered, and the reverse.
void CameraTileView::setAudioOn(bool on) {
    sound_btn_->setVisible(!on);
    mute_btn_->setVisible(on);
}

// The style sheet reads the "recording" property. Changing a dynamic property does not restyle by
// itself, hence the unpolish/polish. Starting a recording shows "00:00".
void CameraTileView::setRecording(bool on) {
    recording_ = on;
    record_btn_->setProperty("recording", on);
    record_btn_->style()->unpolish(record_btn_);
    record_btn_->style()->polish(record_btn_);
    retranslateRecordButton();
    record_dot_->setVisible(on);
    record_length_->setVisible(on);
    if (on) setRecordingLength(0);
}

void CameraTileView::setShareReaders(int readers) {
    // Negative counts are clamped to 0, and a count of 0 hides the badge.
    shareReaders_ = std::max(0, readers);
    share_badge_->setText(QString::number(shareReaders_));
    share_badge_->setToolTip(tr("Shared: %n reader(s)", nullptr, shareReaders_));
    share_badge_->setVisible(shareReaders_ > 0);
}

bool CameraTileView::isRecordingShown() const {
    return !record_dot_->isHidden() && !record_length_->isHidden();
}

void CameraTileView::setRecordingLength(qint64 ms) {
    record_length_->setText(lengthText(ms));
}

// Below an hour the result is mm:ss; from an hour on, hours are added without padding. For
// example, 65000 ms gives "01:05", 3723500 ms gives s=3723 and "1:02:03", and a negative length
// gives "00:00".
QString CameraTileView::lengthText(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const QLatin1Char zero('0');
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
}

// Uses the same fallback as the other bar buttons: text only where the picture for the current
// recording state is missing.
void CameraTileView::retranslateRecordButton() {
    const QString text = recording_ ? tr("Stop recording") : tr("Record a clip");
    const char* picture = recording_ ? ":/res/imgs/record_stop.png" : ":/res/imgs/record.png";
    record_btn_->setToolTip(text);
    record_btn_->setText(QFile::exists(QLatin1String(picture)) ? QString() : text);
}

QString CameraTileView::audioUnavailableTip() const {
    return tr("No sound output can be opened on this computer");
}

void CameraTileView::setAudioUnavailable(bool unavailable) {
    // An unchanged value returns early and skips the restyle.
    if (audioUnavailable_ == unavailable) return;
    audioUnavailable_ = unavailable;
    sound_btn_->setEnabled(!unavailable);
    sound_btn_->setProperty("unavailable", unavailable);
    sound_btn_->setToolTip(unavailable ? audioUnavailableTip() : tr("AudioOn"));
    // The style sheet may select the state by the property.
    sound_btn_->style()->unpolish(sound_btn_);
    sound_btn_->style()->polish(sound_btn_);
}

// Only records the state and swaps the two buttons. eventFilter reads fullscreen_ to choose which
// signal a double click or F11 sends.
void CameraTileView::setFullscreen(bool on) {
    fullscreen_ = on;
    full_screen_btn_->setVisible(!on);
    normal_screen_btn_->setVisible(on);
}

// Stopping the pending hide means a new buffering report after hideBufferingLater keeps the frame
// up.
void CameraTileView::showBuffering() {
    bufferingHideTimer_.stop();
    status_info_frame_->show();
    status_info_frame_->raise();
}

// A running timer is not restarted, so repeated calls do not push the hide further back.
void CameraTileView::hideBufferingLater() {
    if (!bufferingHideTimer_.isActive()) bufferingHideTimer_.start();
}

bool CameraTileView::isBufferingVisible() const {
    return !status_info_frame_->isHidden();
}

// The "problem" property lets the style sheet colour the notice, and it is repolished so that a
// change takes effect. Each notice restarts the kNoticeMs timer.
void CameraTileView::showNotice(const QString& text, bool problem) {
    notice_label_->setProperty("problem", problem);
    notice_label_->style()->unpolish(notice_label_);
    notice_label_->style()->polish(notice_label_);
    notice_label_->setText(text);
    notice_label_->show();
    placeNotice();
    noticeTimer_.start();
}

bool CameraTileView::isNoticeVisible() const {
    return !notice_label_->isHidden();
}

// The notice keeps 12 px margins below the top bar. For a tile 300 px wide, it sits at x 12, y
// kTopBarHeight + 8, width 276, with a height that fits the wrapped text. A tile under 24 px wide
// gives width 0.
void CameraTileView::placeNotice() {
    const int width = std::max(0, tile_->width() - 24);
    notice_label_->setGeometry(12, kTopBarHeight + 8, width, notice_label_->heightForWidth(width));
    notice_label_->raise();
}

void CameraTileView::slotQPushButtonScreenshotClicked() {
    emit signalScreenshot();
}

void CameraTileView::slotsTimeLineToolsWidgetWheelEvent(QWheelEvent* event) {
    // The timeline uses the wheel itself only for its own scale; the rest is
    // the grid's paging.
    emit wheelNotZoomed(event);
}

// The video area fills the page. The zoom is reset only when the size changed or nothing is zoomed
// (zoomLevel 0), so a zoomed view survives a layout at the same size. A running slide is not
// moved, but its end points are updated.
void CameraTileView::layoutPlaying() {
    const QRect all = playing_widget_->rect();
    const QRect old = video_area_->geometry();
    video_area_->setGeometry(all);
    if (old.size() != all.size() || surface_->zoomLevel() == 0) surface_->resetZoom(QRect(QPoint(0, 0), all.size()));
    const int barHeight = play_bottom_bar_->sizeHint().height();
    play_bottom_bar_pos_->setGeometry(0, all.height() - barHeight, all.width(), barHeight);
    if (barAnimation_->state() != QAbstractAnimation::Running)
        play_bottom_bar_->setGeometry(barShown_ ? barShownRect() : barHiddenRect());
    barAnimation_->setStartValue(barHiddenRect());
    barAnimation_->setEndValue(barShownRect());
    // The buffering frame is centred and at most 200 px wide. On a 640x360 page it lands at
    // (220,160), 200x40.
    const QSize info(qMin(all.width(), 200), 40);
    status_info_frame_->setGeometry(
        QRect(QPoint((all.width() - info.width()) / 2, (all.height() - info.height()) / 2), info));
    // The motor pad sits 12 px from the right edge, centred in the height above the bar, but never
    // above the top bar.
    if (motor_widget_)
        motor_widget_->move(all.width() - motor_widget_->width() - 12,
                            qMax(kTopBarHeight, (all.height() - barHeight - motor_widget_->height()) / 2));
    play_top_bar_->setGeometry(0, 0, tile_->width(), kTopBarHeight);
}

// The bar's bottom is flush with the page's bottom; its height comes from the bar's size hint.
QRect CameraTileView::barShownRect() const {
    const int h = play_bottom_bar_->sizeHint().height();
    return QRect(0, playing_widget_->height() - h, playing_widget_->width(), h);
}

// The same size placed just below the page, where the playing page clips it out of view.
QRect CameraTileView::barHiddenRect() const {
    const int h = play_bottom_bar_->sizeHint().height();
    return QRect(0, playing_widget_->height(), playing_widget_->width(), h);
}

void CameraTileView::showBottomBar() {
    runBar(true);
}

void CameraTileView::hideBottomBar() {
    runBar(false);
}

// If a slide is running in the asked direction, nothing happens. If it runs the other way, it is
// stopped and restarted in the new direction. When idle and already in the asked state, nothing
// happens. To show, the bar is first put at the hidden rect and made visible so it slides up from
// off the page; the motor pad appears at once and is not animated. Hiding runs the same animation
// backward, and the finished handler hides both.
void CameraTileView::runBar(bool show) {
    if (barAnimation_->state() == QAbstractAnimation::Running) {
        if (barAnimatingToShow_ == show) return;
        qWarning("bottom bar is showing or hiding");
        barAnimation_->stop();
    } else if (barShown_ == show) {
        return;
    }
    barShown_ = show;
    barAnimatingToShow_ = show;
    barAnimation_->setStartValue(barHiddenRect());
    barAnimation_->setEndValue(barShownRect());
    if (show) {
        play_bottom_bar_->setGeometry(barHiddenRect());
        play_bottom_bar_->show();
        play_bottom_bar_->raise();
        if (motor_widget_) {
            motor_widget_->show();
            motor_widget_->raise();
        }
        barAnimation_->setDirection(QAbstractAnimation::Forward);
        barAnimation_->setEasingCurve(QEasingCurve::OutSine);
    } else {
        barAnimation_->setDirection(QAbstractAnimation::Backward);
        barAnimation_->setEasingCurve(QEasingCurve::InSine);
    }
    barAnimation_->start();
}

// Only a mostly vertical notch is handled; a horizontal one returns false and passes on. Without
// the zoom modifiers it becomes paging through wheelNotZoomed. With them, it zooms about the
// pointer, mapped into surface coordinates: a negative y (e.g. -120) zooms out, a positive one
// zooms in.
bool CameraTileView::handleWheel(QWheelEvent* event, QWidget* over) {
    const QPoint delta = event->angleDelta();
    if (delta.y() == 0 || qAbs(delta.x()) > qAbs(delta.y())) return false;
    if (!VideoSurface::zoomKeysActive(event->modifiers())) {
        emit wheelNotZoomed(event);
        // Handled: left unaccepted, the notch would go on to the video area,
        // the tile and the grid, and page once more at each of them.
        event->accept();
        return true;
    }
    const QPoint p = surface_->mapFrom(over, event->position().toPoint());
    if (delta.y() < 1)
        surface_->zoomOut(p.x(), p.y());
    else
        surface_->zoomIn(p.x(), p.y());
    event->accept();
    return true;
}

// A double click on the tile, video area or surface toggles full screen and is consumed. F11
// toggles full screen. Escape leaves full screen when it is on and is consumed either way. Both
// Hover and Enter events drive the bar; the duplicates are harmless because runBar ignores a
// request for the state already reached. Resizes relay the playing page or move the top bar and
// any shown notice. Everything else passes through.
bool CameraTileView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            if (watched == tile_ || watched == surface_ || watched == video_area_) {
                emit fullscreen_ ? leaveFullscreen() : enterFullscreen();
                return true;
            }
            break;
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F11) {
                emit fullscreen_ ? leaveFullscreen() : enterFullscreen();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                if (fullscreen_) emit leaveFullscreen();
                return true;
            }
            break;
        }
        case QEvent::Wheel:
            if (watched == surface_ || watched == video_area_)
                return handleWheel(static_cast<QWheelEvent*>(event), static_cast<QWidget*>(watched));
            break;
        case QEvent::HoverEnter:
        case QEvent::Enter:
            if (watched == tile_) {
                hovered_ = true;
                if (state_ == TileState::Playing) showBottomBar();
            }
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            if (watched == tile_) {
                hovered_ = false;
                if (state_ == TileState::Playing) hideBottomBar();
            }
            break;
        case QEvent::Resize:
            if (watched == playing_widget_) layoutPlaying();
            if (watched == tile_) {
                play_top_bar_->setGeometry(0, 0, tile_->width(), kTopBarHeight);
                if (!notice_label_->isHidden()) placeNotice();
            }
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}
