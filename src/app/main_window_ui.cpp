/*
 * Lays out the main window as a fixed title bar, a one-pixel line and a stretching content area,
 * sizes it from its screen, and switches the content by status. setStatus builds a loading page
 * for the busy statuses and drops it otherwise. Its first effective change queues the
 * init-completed signal once, through a zero-delay timer, so listeners run from the event loop
 * after the caller returns.
 */
#include "app/main_window_ui.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

MainWindowUI::MainWindowUI(QWidget* window) : QObject(window), window_(window) {
    auto* root = new QVBoxLayout(window);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    title_bar_ = new QWidget(window);
    title_bar_->setObjectName(QStringLiteral("title_bar"));
    title_bar_->setFixedHeight(kTitleBarHeight);
    title_bar_->setAttribute(Qt::WA_StyledBackground);
    auto* titleLayout = new QHBoxLayout(title_bar_);
    auto* icon = new QLabel(title_bar_);
    icon->setObjectName(QStringLiteral("app_icon_"));
    icon->setPixmap(QApplication::windowIcon().pixmap(24, 24));
    auto* title = new QLabel(tr("Dezed Ovuvaz"), title_bar_);
    title->setObjectName(QStringLiteral("app_title_"));
    titleLayout->addWidget(icon);
    titleLayout->addWidget(title);
    titleLayout->addStretch();
    root->addWidget(title_bar_);

    auto* line = new QFrame(window);
    line->setObjectName(QStringLiteral("hort_line"));
    line->setFixedHeight(1);
    root->addWidget(line);

    content_ = new QWidget(window);
    content_->setObjectName(QStringLiteral("content"));
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(content_, 1);

    // A window not yet shown may report no screen, so the primary one is tried; with neither, no
    // initial size is set.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) window->resize(initialWindowSize(screen->geometry().size()));
    window->setMinimumSize(660, 470);
}

QSize MainWindowUI::initialWindowSize(const QSize& screen) {
    const int W = screen.width();
    const int H = screen.height();
    const int chrome = kTitleBarHeight + 5 + kBottomBarHeight;
    int w = 0;
    int h = 0;
    if (W > H) {
        h = (3 * H) / 4;
        // Keeps the area below the chrome at 16:9, plus 5: on 1920x1080, chrome is 83, h is 810
        // and w is (727*1920)/1080+5 = 1297.
        w = ((h - chrome) * 1920) / 1080 + 5;
        if (w <= 0) {
            w = W;
            h = H;
        }
        // Anything under 1100x700, the w <= 0 fallback included, becomes 1100x700, even on a
        // smaller screen.
        if (h < 700 || w < 1100) {
            w = 1100;
            h = 700;
        }
    } else {
        // Portrait or square: full width, 16:9 below the chrome, capped at the screen height:
        // 1080x1920 gives (1075*1080)/1920+83 = 687.
        w = W;
        h = qMin(((w - 5) * 1080) / 1920 + chrome, H);
    }
    return {w, h};
}

void MainWindowUI::setStatus(Status status) {
    qInfo("setStatus %d -> %d", status_, int(status));
    if (status_ == status) {
        qInfo("return status");
        return;
    }
    const bool wantLoading = status == Initializing || status == LoggingIn || status == LoadingDevices ||
                             status == LoggingOut || status == Exiting;
    if (wantLoading && !loading_page_) {
        qInfo("init loading page");
        loading_page_ = new QWidget(content_);
        loading_page_->setObjectName(QStringLiteral("loading_page_"));
        loading_page_->setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(loading_page_);
        auto* label = new QLabel(tr("Loading..."), loading_page_);
        label->setObjectName(QStringLiteral("loading_label_"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        content_->layout()->addWidget(loading_page_);
    } else if (!wantLoading && loading_page_) {
        qInfo("delete loading page");
        loading_page_->deleteLater();
        // Cleared now so the next busy status builds a fresh page; the old one goes when the event
        // loop runs.
        loading_page_ = nullptr;
    }
    status_ = status;
    if (!initCompletedSent_) {
        initCompletedSent_ = true;
        QTimer::singleShot(0, this, &MainWindowUI::singalInitCompleted);
    }
}
