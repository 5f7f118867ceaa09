#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class BrowserClientHandler;

// The page of one browser: routes the engine's window, certificate and
// navigation requests to its client handler, and keeps what the page writes
// to its console out of the message log but for a few short lines. A page
// opens no dialog of its own: alert, confirm and prompt return at once as if
// dismissed, a question before leaving the page is answered "leave", and no
// file chooser opens. Its scripts open windows only upon a click of the user.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Console lines of one document that reach the log, and their length.
    static constexpr int kConsoleLinesPerPage = 20;
    static constexpr int kConsoleLineChars = 200;

    BrowserPage(QWebEngineProfile* profile, BrowserClientHandler* handler, QObject* parent);

    // The address of the main-frame navigation under way or last started.
    QUrl pendingUrl() const { return pendingUrl_; }

    // A page's text as one log line of at most maxChars characters: control
    // and line-breaking characters escaped, the rest cut with "...".
    static QString oneLogLine(const QString& text, int maxChars);

    // The engine's own question before a page is left (beforeunload).
    static bool isLeaveQuestion(const QString& message);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool certificateError(const QWebEngineCertificateError& error) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    // One line per document says that its dialogs are refused.
    void noteRefusedDialog(const char* what);

    QPointer<BrowserClientHandler> handler_;
    QUrl pendingUrl_;
    int consoleLines_ = 0;
    bool dialogRefused_ = false;
};
