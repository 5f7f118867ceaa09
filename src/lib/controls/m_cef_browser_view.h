#pragma once

#include <QPointer>
#include <QWebEngineView>

class MCefClientHandler;

// The engine's view of the main browser; its context menu passes through the
// client handler before it shows.
class MCefBrowserView : public QWebEngineView {
    Q_OBJECT
public:
    MCefBrowserView(MCefClientHandler* handler, QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<MCefClientHandler> handler_;
};
