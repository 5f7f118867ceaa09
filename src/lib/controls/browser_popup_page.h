#pragma once

#include <QUrl>
#include <QWebEnginePage>

// Stands in for the window a page asks for (window.open, a link with a
// target): it is never shown, runs no script of its own and opens no dialog,
// hands the first address it is asked to load to targetFound() from the event
// loop and then goes away, so the requesting page can load it itself.
class BrowserPopupPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPopupPage(QWebEngineProfile* profile, QObject* parent);

signals:
    void targetFound(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    bool found_ = false;
};
