/*
 * Builds the page's standard context menu, lets the client handler edit it, and pops it up at the
 * click point.
 */
#include "controls/m_cef_browser_view.h"

#include "controls/m_cef_client_handler.h"

#include <QContextMenuEvent>
#include <QMenu>

MCefBrowserView::MCefBrowserView(MCefClientHandler* handler, QWidget* parent)
    : QWebEngineView(parent), handler_(handler) {}

void MCefBrowserView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = page() ? page()->createStandardContextMenu() : nullptr;
    if (!menu) return;
    if (handler_) handler_->onBeforeContextMenu(menu);
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    // The handler may have removed every entry, and an empty popup would show nothing, so the menu
    // is deleted instead.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}
