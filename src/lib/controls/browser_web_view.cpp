/*
 * Creates the browser lazily. The first show with a non-empty size makes a client handler and,
 * when the platform can display pages, the engine's view sized to this widget, then moves the
 * state to CreationRequested. onBrowserCreated moves the state to Created and replays a resize or
 * load that arrived in between. Calls from other threads are re-posted through
 * postIfForeignThread. The address is kept under its own mutex so currentUrl() can be read
 * anywhere. The handler's listener callbacks become this widget's signals.
 */
#include "controls/browser_web_view.h"

#include "controls/browser_engine.h"
#include "controls/browser_view.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWebEnginePage>

namespace {
// The user agent, a transparent background (ARGB 0) and the zh-CN locale are handed to each view's
// engine object.
const BrowserSettings kSettings{"vyNative/1.0", 0, "zh-CN"};
}

BrowserWebView::BrowserWebView(QWidget* parent) : QWidget(parent), lib_(std::make_unique<BrowserEngine>(kSettings)) {
    // The engine draws into a child widget of ours, so no native window of
    // our own is needed to host it.
    setAttribute(Qt::WA_DeleteOnClose, true);
}

BrowserWebView::~BrowserWebView() {
    // The view, and its page with it, is deleted before the handler whose browser() that page is.
    delete view_;  // the page goes with its view
    view_ = nullptr;
    delete handler_;
    handler_ = nullptr;
}

bool BrowserWebView::postIfForeignThread(std::function<void()> call) {
    // On the owning thread this returns false, so the caller proceeds directly. Elsewhere the call
    // is queued and its effect is not yet visible when the caller returns.
    if (QThread::currentThread() == thread()) return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

QWebEnginePage* BrowserWebView::page() const {
    return handler_ ? handler_->browser() : nullptr;
}

QWidget* BrowserWebView::browserWidget() const {
    return view_;
}

void BrowserWebView::loadUrl(const QUrl& url) {
    // The posted call re-enters here on the GUI thread, where the check passes.
    if (postIfForeignThread([this, url]() { loadUrl(url); })) return;
    if (QWebEnginePage* p = page()) {
        p->load(QUrl(url.toString()));
        return;
    }
    // Before the browser exists the address waits for it: taken at creation,
    // or loaded once creation has completed.
    initialUrl_ = url;
    // In NotCreated nothing more is needed, because createBrowserIfReady hands initialUrl_ to the
    // engine. A later call overwrites an earlier one, so only the last address loads.
    if (state() == CreationRequested) pendingLoad_ = true;
}

void BrowserWebView::registerScript(const QString& script) {
    if (postIfForeignThread([this, script]() { registerScript(script); })) return;
    if (!handler_) {
        qWarning("web client is not ready");
        return;
    }
    handler_->registerScript(script);
}

void BrowserWebView::runScript(const QString& code) {
    if (postIfForeignThread([this, code]() { runScript(code); })) return;
    if (QWebEnginePage* p = page())
        p->runJavaScript(code);
    else
        qWarning("web client is not ready");
}

QUrl BrowserWebView::currentUrl() const {
    // Guarded by urlMutex_ because currentUrl() may be called from any thread.
    QMutexLocker lock(&urlMutex_);
    return currentUrl_;
}

void BrowserWebView::setCurrentUrl(const QUrl& url) {
    QMutexLocker lock(&urlMutex_);
    currentUrl_ = url;
}

void BrowserWebView::back() {
    if (QWebEnginePage* p = page()) p->triggerAction(QWebEnginePage::Back);
}

void BrowserWebView::forward() {
    if (QWebEnginePage* p = page()) p->triggerAction(QWebEnginePage::Forward);
}

void BrowserWebView::reload() {
    if (QWebEnginePage* p = page()) p->triggerAction(QWebEnginePage::Reload);
}

void BrowserWebView::stop() {
    if (postIfForeignThread([this]() { stop(); })) return;
    if (QWebEnginePage* p = page()) p->triggerAction(QWebEnginePage::Stop);
}

void BrowserWebView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Remembered so that a later resize may create the browser. A resize before the first show
    // creates nothing.
    shownOnce_ = true;
    createBrowserIfReady();
}

void BrowserWebView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    switch (state()) {
        case NotCreated:
            if (shownOnce_) createBrowserIfReady();
            break;
        // The latest geometry is applied once by onBrowserCreated.
        case CreationRequested: pendingResize_ = true; break;
        case Created:
            if (view_) view_->setGeometry(rect());
            break;
    }
}

void BrowserWebView::createBrowserIfReady() {
    // The unlocked check is repeated under createMutex_, so two callers cannot both make a
    // handler.
    if (state() != NotCreated || size().isEmpty()) return;
    {
        QMutexLocker lock(&createMutex_);
        if (state() != NotCreated) return;
        handler_ = new BrowserClientHandler(this);
        if (BrowserEngine::platformCanShowPages()) {
            view_ = handler_->createBrowser(this, initialUrl_);
            view_->setGeometry(QRect(QPoint(0, 0), size()));
            view_->show();
        } else {
            // The engine needs a real display; without one the creation
            // stays requested and nothing loads.
            qWarning("browser: the %s platform cannot show pages", qUtf8Printable(QGuiApplication::platformName()));
        }
        // This is set even without a view, so creation is never attempted again for this widget.
        state_ = CreationRequested;
    }
    // Emitted outside the lock, and only by the call that did the creation.
    emit inited();
}

void BrowserWebView::closeEvent(QCloseEvent* event) {
    // Only an existing browser is closed. The event is accepted either way, and WA_DeleteOnClose
    // then deletes this widget.
    if (handler_ && handler_->browser()) handler_->closeBrowser();
    event->accept();
}

void BrowserWebView::onUrlChanged(const QString& url) {
    setCurrentUrl(QUrl(url));
    emit urlChanged(QUrl(url));
}

// Only load starts are emitted, and only once an address is known, so a load before any URL change
// reports no loadStarted.
void BrowserWebView::onLoadingStateChanged(bool isLoading) {
    if (skipLoadingState_) {
        skipLoadingState_ = false;
        return;
    }
    // The end of a load is reported by onLoadEnd with its status.
    if (isLoading && !currentUrl().isEmpty()) emit loadStarted();
}

void BrowserWebView::onNavStateChanged(bool canGoBack, bool canGoForward) {
    emit navStateChanged(canGoBack, canGoForward);
}

void BrowserWebView::onBrowserCreated() {
    // Replays what arrived during CreationRequested: the widget's current rect, and the last
    // address loadUrl queued.
    state_ = Created;
    if (pendingResize_) {
        pendingResize_ = false;
        if (view_) view_->setGeometry(rect());
    }
    if (pendingLoad_) {
        pendingLoad_ = false;
        if (QWebEnginePage* p = page()) p->load(QUrl(initialUrl_.toString()));
    }
}

void BrowserWebView::onPostEvent(QEvent* event) {
    // Qt takes ownership of the event and delivers it ahead of normal-priority events.
    QCoreApplication::postEvent(this, event, Qt::HighEventPriority);
}

void BrowserWebView::onTitleChanged(QWebEnginePage*, const QString& title) {
    emit titleChanged(title);
}

void BrowserWebView::onLoadEnd(QWebEnginePage* browser, const QString&, int httpStatusCode) {
    // The address is read back from the page itself, while the reported url string is ignored.
    if (browser) setCurrentUrl(browser->url());
    emit loadFinished(httpStatusCode);
}
