#pragma once

#include "controls/browser_user_activation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QEvent;
class QMenu;
class QWebEngineCertificateError;
class QWebEnginePage;
class QWidget;
class BrowserView;
class BrowserPage;

// Receives the browser's events and hands them to its listener (the widget
// that hosts the browser). Events arrive on the GUI thread, which is the
// engine's UI thread; anything that reaches the handler from another thread
// is posted to the GUI thread first.
class BrowserClientHandler : public QObject {
    Q_OBJECT
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onUrlChanged(const QString& url) = 0;
        virtual void onLoadingStateChanged(bool isLoading) = 0;
        virtual void onNavStateChanged(bool canGoBack, bool canGoForward) = 0;
        virtual void onBrowserCreated() = 0;
        // Delivers an event to the listener's own thread.
        virtual void onPostEvent(QEvent* event) = 0;
        virtual void onTitleChanged(QWebEnginePage* browser, const QString& title) {
            Q_UNUSED(browser);
            Q_UNUSED(title);
        }
        virtual void onLoadEnd(QWebEnginePage* browser, const QString& url, int httpStatusCode) = 0;
    };

    // Status reported for a load that ended on the engine's own error page.
    static constexpr int kErrorPageStatus = 501;
    // Status reported for an HTTP error answer (400 and above) the server
    // sent a page with: the engine tells that the status was an error, not
    // which one.
    static constexpr int kHttpErrorStatus = 500;
    // Error code of a navigation that was replaced or stopped.
    static constexpr int kAborted = -3;
    // Error code of every other failed navigation (the engine gives no detail).
    static constexpr int kFailed = -2;
    // How long a requested window may take to name its target.
    static constexpr int kPopupWaitMs = 10000;

    // Frame addresses of the engine's error page.
    static bool isErrorPageUrl(const QString& url);

    explicit BrowserClientHandler(Listener* listener, QObject* parent = nullptr);
    ~BrowserClientHandler() override;

    // Creates the main browser's view (a child of host) and page, loading url
    // when it is not empty; onAfterCreated follows from the event loop.
    BrowserView* createBrowser(QWidget* host, const QUrl& url);

    QWebEnginePage* browser() const;
    int browserId() const { return browserId_; }
    bool isClosing() const { return closing_; }
    int popupCount() const;
    // Browsers alive in the process.
    static int browserCount();

    // The script that runs in every page at load start and load end (never on
    // "about:blank"); an empty script clears it.
    void registerScript(const QString& script);
    QString script() const { return script_; }

    // Asks the main browser to close (not forced).
    void closeBrowser();

    // Engine callbacks.
    void onBeforeContextMenu(QMenu* menu);
    // The user pressed a mouse button or an activating key on the page.
    void onUserActivation();
    QWebEnginePage* onBeforePopup(QWebEnginePage* browser);
    // A main-frame navigation of browser to url (link: a followed link);
    // true to let it go on. See BrowserNavigationPolicy.
    bool onBeforeBrowse(QWebEnginePage* browser, const QUrl& url, bool link);
    bool onCertificateError(const QWebEngineCertificateError& error);
    void onAfterCreated(QWebEnginePage* browser);
    bool doClose(QWebEnginePage* browser);
    void onBeforeClose(QWebEnginePage* browser);
    void onLoadStart(QWebEnginePage* browser);
    void onLoadEnd(QWebEnginePage* browser, const QString& url, int httpStatusCode);
    void onLoadError(QWebEnginePage* browser, int errorCode, const QString& errorText, const QString& failedUrl);

private:
    void onPageLoadFinished(bool ok);
    // Hands url to the desktop's browser if the user's last press has not
    // opened anything yet; otherwise the page's script asked, and it is
    // refused.
    void openOutsideOnClick(const QUrl& url);
    void installStartScript();
    void forwardNavState();

    Listener* listener_;
    QPointer<BrowserPage> browser_;
    int browserId_ = 0;
    QList<QPointer<QWebEnginePage>> popups_;
    bool closing_ = false;
    QString script_;
    BrowserUserActivation activation_;
};
