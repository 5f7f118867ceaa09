/*
 * Lets the client handler edit each context menu before it shows, and reports user presses. Every
 * widget child the engine adds is filtered, and activating presses are reported without being
 * consumed.
 */
#include "controls/browser_view.h"

#include "controls/browser_client_handler.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

BrowserView::BrowserView(BrowserClientHandler* handler, QWidget* parent) : QWebEngineView(parent), handler_(handler) {}

bool BrowserView::isUserActivation(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: return true;
        case QEvent::KeyPress: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->isAutoRepeat()) return false;
            // Only Return, Enter and Space activate a focused link or button. A held key's repeats
            // grant nothing.
            return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        }
        default: return false;
    }
}

void BrowserView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = page() ? page()->createStandardContextMenu() : nullptr;
    if (!menu) return;
    if (handler_) handler_->onBeforeContextMenu(menu);
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    // The handler may remove every entry, and an empty menu is deleted rather than shown.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

void BrowserView::childEvent(QChildEvent* event) {
    QWebEngineView::childEvent(event);
    // Filters are installed as the engine's child widgets arrive, since input goes to them rather
    // than to this view.
    if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
}

bool BrowserView::eventFilter(QObject* watched, QEvent* event) {
    // Only seen here, never taken: the page gets the event as before.
    if (handler_ && isUserActivation(event)) handler_->onUserActivation();
    return QWebEngineView::eventFilter(watched, event);
}
