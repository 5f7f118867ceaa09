#pragma once

#include "controls/browser_client_handler.h"

#include <QMutex>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>

class BrowserView;
class BrowserEngine;
class QWebEnginePage;

// Hosts one embedded browser. The browser is created when the widget is
// first shown with a non-empty size; until then loadUrl() only sets the
// address it starts with. Its operations may be called from any thread:
// called elsewhere, they are posted to the GUI thread.
class BrowserWebView : public QWidget, public BrowserClientHandler::Listener {
    Q_OBJECT
public:
    enum State { NotCreated = 0, CreationRequested = 1, Created = 2 };

    explicit BrowserWebView(QWidget* parent = nullptr);
    ~BrowserWebView() override;

    void loadUrl(const QUrl& url);
    void registerScript(const QString& script);
    void runScript(const QString& code);
    // The main frame's address; empty before the browser exists. Any thread.
    QUrl currentUrl() const;

    State state() const { return State(state_.load()); }
    // The main browser's page (GUI thread); null before it exists.
    QWebEnginePage* page() const;
    BrowserClientHandler* clientHandler() const { return handler_; }
    // The engine's view inside this widget; null before creation.
    QWidget* browserWidget() const;

signals:
    void inited();
    void titleChanged(QString title);
    void urlChanged(QUrl url);
    void loadStarted();
    void loadFinished(int http_code);
    void navStateChanged(bool canGoBack, bool canGoForward);

public slots:
    void back();
    void forward();
    void reload();
    void stop();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // BrowserClientHandler::Listener
    void onUrlChanged(const QString& url) override;
    void onLoadingStateChanged(bool isLoading) override;
    void onNavStateChanged(bool canGoBack, bool canGoForward) override;
    void onBrowserCreated() override;
    void onPostEvent(QEvent* event) override;
    void onTitleChanged(QWebEnginePage* browser, const QString& title) override;
    void onLoadEnd(QWebEnginePage* browser, const QString& url, int httpStatusCode) override;

private:
    void createBrowserIfReady();
    bool postIfForeignThread(std::function<void()> call);
    void setCurrentUrl(const QUrl& url);

    BrowserClientHandler* handler_ = nullptr;
    BrowserView* view_ = nullptr;
    std::atomic<int> state_{NotCreated};
    bool pendingResize_ = false;
    bool shownOnce_ = false;
    bool skipLoadingState_ = false;
    bool pendingLoad_ = false;
    QUrl initialUrl_;
    QMutex createMutex_;
    std::unique_ptr<BrowserEngine> lib_;
    mutable QMutex urlMutex_;
    QUrl currentUrl_;
};
