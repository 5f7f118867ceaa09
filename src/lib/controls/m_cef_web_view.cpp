/*
 * Hosts the embedded browser in a widget and creates it lazily, once the widget has been shown and
 * has a non-empty size. At that point a client handler creates the browser view and the state
 * moves from NotCreated to CreationRequested, then to Created when onBrowserCreated runs. A load
 * or resize that arrives in between is parked in pendingLoad_ or pendingResize_ and replayed on
 * creation. Calls from other threads are re-posted to the widget's thread. The on... methods turn
 * engine events into this widget's signals and keep the current URL under a mutex.
 */
#include "controls/m_cef_web_view.h"

#include "controls/browser_view.h"
#include "controls/browser_engine.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWebEnginePage>

namespace {
const BrowserSettings kSettings{"vyNative/1.0", 0, "zh-CN"};
}

MCefWebView::MCefWebView(QWidget* parent) : QWidget(parent), lib_(std::make_unique<BrowserEngine>(kSettings)) {
    // The engine draws into a child widget of ours, so no native window of
    // our own is needed to host it.
    setAttribute(Qt::WA_DeleteOnClose, true);
}

MCefWebView::~MCefWebView() {
    delete view_;  // the page goes with its view
    view_ = nullptr;
    delete handler_;
    handler_ = nullptr;
}

// From another thread, queues the call on this widget's thread and returns true; the caller then
// returns at once, and the queued call re-enters the same method on the right thread. Of the
// navigation methods only stop uses it; back, forward and reload act on the calling thread.
bool MCefWebView::postIfForeignThread(std::function<void()> call) {
    if (QThread::currentThread() == thread()) return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

QWebEnginePage* MCefWebView::page() const {
    return handler_ ? handler_->browser() : nullptr;
}

QWidget* MCefWebView::browserWidget() const {
    return view_;
}

void MCefWebView::loadUrl(const QUrl& url) {
    if (postIfForeignThread([this, url]() { loadUrl(url); })) return;
    if (QWebEnginePage* p = page()) {
        p->load(QUrl(url.toString()));
        return;
    }
    // Before the browser exists the address waits for it: taken at creation,
    // or loaded once creation has completed.
    initialUrl_ = url;
    if (state() == CreationRequested) pendingLoad_ = true;
}

void MCefWebView::registerScript(const QString& script) {
    if (postIfForeignThread([this, script]() { registerScript(script); })) return;
    if (!handler_) {
        qWarning("web client is not ready");
        return;
    }
    handler_->registerScript(script);
}

void MCefWebView::runScript(const QString& code) {
    if (postIfForeignThread([this, code]() { runScript(code); })) return;
    if (QWebEnginePage* p = page())
        p->runJavaScript(code);
    else
        qWarning("web client is not ready");
}

// Read and written under urlMutex_, so a reader on another thread always sees a whole QUrl.
QUrl MCefWebView::currentUrl() const {
    QMutexLocker lock(&urlMutex_);
    return currentUrl_;
}

void MCefWebView::setCurrentUrl(const QUrl& url) {
    QMutexLocker lock(&urlMutex_);
    currentUrl_ = url;
}

void MCefWebView::back() {
    if (QWebEnginePage* p = page()) p->triggerAction(QWebEnginePage::Back);
}

void MCefWebView::forward() {
    if (QWebEnginePage* p = page()) p->triggerAction(QWebEnginePage::Forward);
}

void MCefWebView::reload() {
    if (QWebEnginePage* p = page()) p->triggerAction(QWebEnginePage::Reload);
}

void MCefWebView::stop() {
    if (postIfForeignThread([this]() { stop(); })) return;
    if (QWebEnginePage* p = page()) p->triggerAction(QWebEnginePage::Stop);
}

void MCefWebView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shownOnce_ = true;
    createBrowserIfReady();
}

void MCefWebView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    switch (state()) {
        case NotCreated:
            // A resize before the first show does not create the browser. After it, a show that
            // happened at an empty size is retried here once the size is non-empty.
            if (shownOnce_) createBrowserIfReady();
            break;
        // The geometry is applied in onBrowserCreated.
        case CreationRequested: pendingResize_ = true; break;
        case Created:
            if (view_) view_->setGeometry(rect());
            break;
    }
}

void MCefWebView::createBrowserIfReady() {
    // Checked once without the lock to skip the common case cheaply, then again under
    // createMutex_, so two callers never both create a handler.
    if (state() != NotCreated || size().isEmpty()) return;
    {
        QMutexLocker lock(&createMutex_);
        if (state() != NotCreated) return;
        handler_ = new MCefClientHandler(this);
        if (BrowserEngine::platformCanShowPages()) {
            view_ = handler_->createBrowser(this, initialUrl_);
            view_->setGeometry(QRect(QPoint(0, 0), size()));
            view_->show();
        } else {
            // The engine needs a real display; without one the creation
            // stays requested and nothing loads.
            qWarning("browser: the %s platform cannot show pages", qUtf8Printable(QGuiApplication::platformName()));
        }
        state_ = CreationRequested;
    }
    // Emitted after the lock is released, also when the platform could not show pages and no view
    // exists.
    emit inited();
}

void MCefWebView::closeEvent(QCloseEvent* event) {
    if (handler_ && handler_->browser()) handler_->closeBrowser();
    event->accept();
}

void MCefWebView::onUrlChanged(const QString& url) {
    setCurrentUrl(QUrl(url));
    emit urlChanged(QUrl(url));
}

void MCefWebView::onLoadingStateChanged(bool isLoading) {
    // The flag drops exactly one report and then clears itself.
    if (skipLoadingState_) {
        skipLoadingState_ = false;
        return;
    }
    // The end of a load is reported by onLoadEnd with its status.
    if (isLoading && !currentUrl().isEmpty()) emit loadStarted();
}

void MCefWebView::onNavStateChanged(bool canGoBack, bool canGoForward) {
    emit navStateChanged(canGoBack, canGoForward);
}

// Replays what arrived while creation was pending: the view takes the widget's current size, and
// an address given to loadUrl during CreationRequested is loaded.
void MCefWebView::onBrowserCreated() {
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

// Posted to this widget at high priority; Qt's event queue takes ownership of the posted event.
void MCefWebView::onPostEvent(QEvent* event) {
    QCoreApplication::postEvent(this, event, Qt::HighEventPriority);
}

void MCefWebView::onTitleChanged(QWebEnginePage*, const QString& title) {
    emit titleChanged(title);
}

// The current URL is taken from the page itself at the end of the load; the error text is ignored.
void MCefWebView::onLoadEnd(QWebEnginePage* browser, const QString&, int httpStatusCode) {
    if (browser) setCurrentUrl(browser->url());
    emit loadFinished(httpStatusCode);
}
