/*
 * Builds the title bar of a frameless top-level window and drives that window's state from it. The
 * minimise, maximise and restore buttons emit their signals and then call the window's show
 * functions, while close only signals. An event filter on the window keeps the maximise and
 * restore buttons in step with state changes from any source. The mouse handlers move the window
 * while the left button is held on the bar.
 */
#include "app/window/title_bar.h"

#include "controls/picture_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

// window_ is both the parent and the window that the buttons and the drag act on.
TitleBar::TitleBar(QWidget* window) : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("title_bar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 6, 0);
    layout->setSpacing(8);

    app_icon_ = new QLabel(this);
    app_icon_->setObjectName(QStringLiteral("app_icon_"));
    app_icon_->setFixedSize(24, 24);
    QPixmap icon = PictureLoader::load(QStringLiteral(":/res/imgs/tavio.png"));
    // Falls back to the icon file's 48×48 image when the PNG does not load.
    if (icon.isNull()) icon = QIcon(QStringLiteral(":/res/icons/ReVovova.ico")).pixmap(48, 48);
    app_icon_->setPixmap(icon);
    app_title_ = new QLabel(this);
    app_title_->setObjectName(QStringLiteral("app_title_"));
    layout->addWidget(app_icon_);
    layout->addWidget(app_title_);
    layout->addStretch(1);

    custom_area_ = new QWidget(this);
    custom_area_->setObjectName(QStringLiteral("title_custom_area_"));
    custom_area_->setFixedHeight(28);
    layout->addWidget(custom_area_);

    vert_line_ = new QWidget(this);
    vert_line_->setObjectName(QStringLiteral("vert_line"));
    vert_line_->setAttribute(Qt::WA_StyledBackground);
    vert_line_->setFixedSize(1, 20);
    layout->addWidget(vert_line_);

    // Every window button is made the same way. NoFocus keeps a click from taking keyboard focus
    // away from the window's content.
    auto makeButton = [this, layout](QPushButton*& b, const char* name, const char* picture) {
        b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon(QLatin1String(picture)));
        b->setIconSize(QSize(24, 24));
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    };
    makeButton(min_btn_, "min_btn_", ":/res/imgs/title_min.png");
    makeButton(restore_btn_, "restore_btn_", ":/res/imgs/title_restore.png");
    makeButton(max_btn_, "max_btn_", ":/res/imgs/title_max.png");
    makeButton(close_btn_, "close_btn_", ":/res/imgs/title_close.png");
    // Only one of restore and maximise is visible at a time. It starts as maximise, and
    // syncMaximised swaps them.
    restore_btn_->hide();

    connect(min_btn_, &QPushButton::clicked, this, [this] {
        emit minButtonClicked();
        // The signal goes out before the window changes, so its listeners still see the old state.
        window_->showMinimized();
    });
    connect(max_btn_, &QPushButton::clicked, this, [this] {
        emit maxButtonClicked();
        window_->showMaximized();
        // Also called from the state-change filter. A second call is harmless, because it only
        // sets visibility.
        syncMaximised();
    });
    connect(restore_btn_, &QPushButton::clicked, this, [this] {
        emit restoreButtonClicked();
        window_->showNormal();
        syncMaximised();
    });
    // Closing is a question first; the main window's view asks it.
    connect(close_btn_, &QPushButton::clicked, this, &TitleBar::closeButtonClicked);
    // The filter sees the window's WindowStateChange events, so the buttons follow a maximise or
    // restore that did not come from this bar.
    window_->installEventFilter(this);
    // The texts are set once here, and changeEvent sets them again on each language change.
    retranslate();
}

void TitleBar::syncMaximised() {
    const bool maximised = window_->isMaximized();
    max_btn_->setVisible(!maximised);
    restore_btn_->setVisible(maximised);
}

// Emits the same signals as the buttons, so listeners see a double click just as they see a button
// press.
void TitleBar::toggleMaximised() {
    if (window_->isMaximized()) {
        emit restoreButtonClicked();
        window_->showNormal();
    } else {
        emit maxButtonClicked();
        window_->showMaximized();
    }
    syncMaximised();
}

void TitleBar::retranslate() {
    app_title_->setText(tr("Dezed Ovuvaz"));
    min_btn_->setToolTip(tr("MinWindow"));
    restore_btn_->setToolTip(tr("RestoreWindow"));
    max_btn_->setToolTip(tr("MaxWindow"));
    close_btn_->setToolTip(tr("CloseWindow"));
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    // A drag starts only in the normal state. A press while maximised or full screen is only
    // passed on.
    if (event->button() == Qt::LeftButton && !window_->isMaximized() && !window_->isFullScreen()) {
        dragging_ = true;
        // The offset from the window frame's top-left corner keeps the grabbed point under the
        // cursor during the drag.
        pressOffset_ = event->globalPos() - window_->frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    // Needs both the flag and the held button, so a move after a release the bar never saw does
    // not drag.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) window_->move(event->globalPos() - pressOffset_);
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    // Any button's release ends the drag.
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) toggleMaximised();
    QWidget::mouseDoubleClickEvent(event);
}

void TitleBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowStateChange) syncMaximised();
    // Returns the base result, so the window still receives every event.
    return QWidget::eventFilter(watched, event);
}
