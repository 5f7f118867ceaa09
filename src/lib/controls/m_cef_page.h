#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class MCefClientHandler;

// The page of one browser: routes the engine's window, certificate and
// navigation requests to its client handler.
class MCefPage : public QWebEnginePage {
    Q_OBJECT
public:
    MCefPage(QWebEngineProfile* profile, MCefClientHandler* handler, QObject* parent);

    // The address of the main-frame navigation under way or last started.
    QUrl pendingUrl() const { return pendingUrl_; }

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool certificateError(const QWebEngineCertificateError& error) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QPointer<MCefClientHandler> handler_;
    QUrl pendingUrl_;
};
