#pragma once

#include <QUrl>
#include <QWebEnginePage>

// Stands in for the window a page asks for (window.open, a link with a
// target): it is never shown, hands the first address it is asked to load to
// targetFound() and then goes away, so the requesting page can load it itself.
class MCefPopupPage : public QWebEnginePage {
    Q_OBJECT
public:
    MCefPopupPage(QWebEngineProfile* profile, QObject* parent);

signals:
    void targetFound(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool found_ = false;
};
