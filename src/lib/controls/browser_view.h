#pragma once

#include <QPointer>
#include <QWebEngineView>

class BrowserClientHandler;

// The engine's view of the main browser; its context menu passes through the
// client handler before it shows, and the user's clicks and key presses on
// the page are reported to the handler (see BrowserUserActivation).
class BrowserView : public QWebEngineView {
    Q_OBJECT
public:
    BrowserView(BrowserClientHandler* handler, QWidget* parent);

    // A mouse button or a key that activates a link or a button.
    static bool isUserActivation(const QEvent* event);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The engine draws and takes input in child widgets of its own.
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<BrowserClientHandler> handler_;
};
