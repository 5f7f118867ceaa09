#include "app/window/guide_window.h"

#include "app/window/guide_manifest.h"
#include "app/window/guide_widget.h"
#include "utils/client_utility.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

GuideWindow::GuideWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GuideWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Nothing of its own is painted: the window shows between the bubbles.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

GuideWindow::~GuideWindow() {
    if (covered_) covered_->removeEventFilter(this);
    qInfo("GuideWindow destoryed");
}

void GuideWindow::setCoveredWindow(QWidget* window) {
    if (covered_) covered_->removeEventFilter(this);
    covered_ = window;
    if (!window) return;
    if (parentWidget() != window) setParent(window);
    window->installEventFilter(this);
    cover();
    show();
    // The keyboard stays with the guide while it shows: the page under it
    // (the sign-in form) is not chosen to type into before the guide is read.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    placeBubblesLater();
}

void GuideWindow::cover() {
    if (!covered_) return;
    setGeometry(covered_->rect());
    raise();
}

bool GuideWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == covered_) {
        switch (event->type()) {
            case QEvent::Move: placeBubbles(); break;
            case QEvent::Resize:
                cover();
                placeBubblesLater();
                break;
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::WindowActivate:
            case QEvent::LayoutRequest: placeBubblesLater(); break;
            case QEvent::ChildAdded:
                // A page or panel added later would lie above the guide.
                if (static_cast<QChildEvent*>(event)->child() != this) QTimer::singleShot(0, this, [this] { raise(); });
                break;
            default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GuideWindow::placeBubblesLater() {
    if (placing_) return;
    placing_ = true;
    QTimer::singleShot(0, this, [this] {
        placing_ = false;
        placeBubbles();
    });
}

void GuideWindow::placeBubbles() {
    const QRect area = rect();
    const QWidget* top = covered_ ? covered_->window() : nullptr;
    const bool shown = top && top->isVisible() && !top->isMinimized();
    for (GuideWidget* bubble : bubbles_) {
        const GuideRecord& s = bubble->bubble();
        QRect where = s.geometry;
        if (covered_ && !s.placementTarget.isEmpty()) {
            if (auto* target = covered_->findChild<QWidget*>(s.placementTarget))
                where.moveTopLeft(target->mapTo(covered_, QPoint(0, 0)) + s.targetOffset);
        }
        // Inside the window, however small it is.
        where.setSize(where.size().boundedTo(area.size()));
        where.moveLeft(std::clamp(where.left(), area.left(), area.right() + 1 - where.width()));
        where.moveTop(std::clamp(where.top(), area.top(), area.bottom() + 1 - where.height()));
        bubble->setGeometry(QRect(mapToGlobal(where.topLeft()), where.size()));
        if (!shown) {
            bubble->hide();
            continue;
        }
        bubble->show();
        bubble->raise();
    }
}

int GuideWindow::loadManifest(const QString& path) {
    QList<GuideRecord> records;
    if (!GuideManifest::parse(ClientUtility::readFileBytes(path), &records)) {
        qCritical("guide manifest is empty");
        close();
        return 0;
    }
    for (const GuideRecord& s : records) {
        // The built-in manifest names its texts by translation key; a
        // manifest without translations shows its text as it is.
        GuideRecord shown = s;
        shown.title = QCoreApplication::translate("GuideManifest", s.title.toUtf8().constData());
        shown.content = QCoreApplication::translate("GuideManifest", s.content.toUtf8().constData());
        auto* bubble = new GuideWidget(shown, this);
        // Placed where the guide puts it, with or without a window manager,
        // and never taking the keyboard from the window.
        bubble->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowDoesNotAcceptFocus);
        bubble->setAttribute(Qt::WA_ShowWithoutActivating);
        connect(bubble, &GuideWidget::clicked, this, &GuideWindow::closeTopmost);
        bubbles_.append(bubble);
    }
    if (bubbles_.isEmpty()) {
        close();
        return 0;
    }
    placeBubbles();
    return bubbles_.size();
}

void GuideWindow::closeTopmost() {
    if (!bubbles_.isEmpty()) {
        GuideWidget* top = bubbles_.takeLast();
        top->hide();
        top->deleteLater();
    }
    if (!bubbles_.isEmpty()) return;
    // Nothing of the window is chosen for the keyboard in the guide's place.
    clearFocus();
    close();
}

void GuideWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) closeTopmost();
}
