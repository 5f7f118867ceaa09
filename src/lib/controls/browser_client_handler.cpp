/*
 * Connects one main page and its view to a listener, and applies the navigation, certificate and
 * window policies to what the page asks for. createBrowser builds the view and page and wires the
 * page's signals. The page becomes the main browser only in onAfterCreated, which runs later from
 * the event loop; until then every method that compares a page with browser_ ignores it. A
 * finished load goes through onPageLoadFinished into onLoadEnd, or into onLoadError when it
 * failed. A requested window becomes a short-lived popup page, whose target is loaded by the
 * requesting page or sent to the desktop's browser.
 */
#include "controls/browser_client_handler.h"

#include "controls/browser_certificate_policy.h"
#include "controls/browser_engine.h"
#include "controls/browser_navigation_policy.h"
#include "controls/browser_page.h"
#include "controls/browser_popup_page.h"
#include "controls/browser_view.h"

#include <QColor>
#include <QCoreApplication>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Touched on the GUI thread only.
int g_browserCount = 0;
// Hands out ids from 1 upward, one per handler whose main page is adopted; 0 in browserId_ means
// no page yet.
int g_nextBrowserId = 1;

// Name under which installStartScript finds and replaces the registered script in the page's
// collection.
const QString kStartScriptName = QStringLiteral("mcef-registered-script");
const QString kAboutBlank = QStringLiteral("about:blank");

// False before a QCoreApplication exists, so registerScript then posts the work instead of running
// it.
bool onGuiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Page addresses are logged without query or fragment: a query may carry
// what must not reach a log.
QString loggable(const QString& url) {
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

}  // namespace

// Matches by prefix, so any path or data after these prefixes still counts as the engine's error
// page.
bool BrowserClientHandler::isErrorPageUrl(const QString& url) {
    return url.startsWith(QLatin1String("chrome-error://chromewebdata")) ||
           url.startsWith(QLatin1String("data:text/html,chromewebdata"));
}

BrowserClientHandler::BrowserClientHandler(Listener* listener, QObject* parent)
    : QObject(parent), listener_(listener) {}

BrowserClientHandler::~BrowserClientHandler() {
    // Keeps the process-wide count balanced when the handler goes before the page has reported its
    // close.
    if (browser_) onBeforeClose(browser_);
}

BrowserView* BrowserClientHandler::createBrowser(QWidget* host, const QUrl& url) {
    // The view is a child of host and the page a child of the view, so the widget tree owns both.
    auto* view = new BrowserView(this, host);
    auto* page = new BrowserPage(BrowserEngine::profile(), this, view);
    page->setBackgroundColor(QColor::fromRgba(BrowserEngine::backgroundColor()));
    view->setPage(page);
    connect(page, &QWebEnginePage::loadStarted, this, [this, page]() { onLoadStart(page); });
    connect(page, &QWebEnginePage::loadFinished, this, &BrowserClientHandler::onPageLoadFinished);
    connect(page, &QWebEnginePage::titleChanged, this, [this, page](const QString& title) {
        if (listener_) listener_->onTitleChanged(page, title);
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& u) {
        if (listener_) listener_->onUrlChanged(u.toString());
        forwardNavState();
    });
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this, page]() {
        // doClose always returns false, so a close request from the page is followed at once by
        // onBeforeClose.
        if (!doClose(page)) onBeforeClose(page);
    });
    // The adoption runs from the event loop after createBrowser returns. The guard skips it if the
    // page is deleted before then.
    QPointer<BrowserPage> guard(page);
    QMetaObject::invokeMethod(
        this,
        [this, guard]() {
            if (guard) onAfterCreated(guard);
        },
        Qt::QueuedConnection);
    if (!url.isEmpty()) page->load(url);
    return view;
}

QWebEnginePage* BrowserClientHandler::browser() const {
    // Null before onAfterCreated and after the page is destroyed, since browser_ is a QPointer.
    return browser_.data();
}

int BrowserClientHandler::popupCount() const {
    int n = 0;
    // Popups already deleted leave null entries until the destroyed handler prunes them, so only
    // live ones are counted.
    for (const auto& p : popups_)
        if (p) ++n;
    return n;
}

int BrowserClientHandler::browserCount() {
    return g_browserCount;
}

void BrowserClientHandler::registerScript(const QString& script) {
    // Re-posts itself to the GUI thread with a copy of the script, because page scripts may only
    // be changed there.
    if (!onGuiThread()) {
        QMetaObject::invokeMethod(
            this, [this, script]() { registerScript(script); }, Qt::QueuedConnection);
        return;
    }
    script_ = script;
    installStartScript();
}

// Puts script_ into the main page for each new document. It does nothing until onAfterCreated has
// set browser_; onAfterCreated then calls it again.
void BrowserClientHandler::installStartScript() {
    QWebEnginePage* page = browser_ ? browser_.data() : nullptr;
    if (!page) return;
    QWebEngineScriptCollection& scripts = page->scripts();
    // Removes any earlier copy first, so registering again replaces the script instead of adding a
    // second one, and an empty script only removes.
    for (const QWebEngineScript& s : scripts.findScripts(kStartScriptName)) scripts.remove(s);
    if (script_.isEmpty()) return;
    // Load start: the new document, before its own scripts run.
    QWebEngineScript start;
    start.setName(kStartScriptName);
    start.setInjectionPoint(QWebEngineScript::DocumentCreation);
    start.setWorldId(QWebEngineScript::MainWorld);
    start.setRunsOnSubFrames(true);
    // For a script "x()", the source becomes "if (location.href !== 'about:blank') {\nx()\n}", so
    // it never runs in an empty document.
    start.setSourceCode(QStringLiteral("if (location.href !== 'about:blank') {\n") + script_ + QStringLiteral("\n}"));
    scripts.insert(start);
}

void BrowserClientHandler::closeBrowser() {
    if (!browser_) return;
    QWebEnginePage* page = browser_;
    // Marks the handler as closing, then clears the main page at once, because doClose never keeps
    // the page.
    if (!doClose(page)) onBeforeClose(page);
}

void BrowserClientHandler::onBeforeContextMenu(QMenu* menu) {
    // Menu actions are read twice: a copy to find separators, then the current list after those
    // are gone.
    if (!menu) return;
    QList<QAction*> actions = menu->actions();
    // Separators go, walking from the last item to the first.
    for (int i = actions.size() - 1; i >= 0; --i)
        if (actions.at(i)->isSeparator()) menu->removeAction(actions.at(i));
    // Find, Print and View Source go as well; the engine offers only the last.
    QWebEnginePage* page = browser_ ? browser_.data() : nullptr;
    QAction* viewSource = page ? page->action(QWebEnginePage::ViewSource) : nullptr;
    for (QAction* a : menu->actions()) {
        // Mnemonic ampersands are stripped before matching, so "&Print…" reads "Print…" and is
        // removed. Any entry whose text contains "Source" goes too.
        const QString text = a->text().remove(QLatin1Char('&'));
        if (a == viewSource || text.contains(QLatin1String("Source"), Qt::CaseInsensitive) ||
            text.startsWith(QLatin1String("Find"), Qt::CaseInsensitive) ||
            text.startsWith(QLatin1String("Print"), Qt::CaseInsensitive))
            menu->removeAction(a);
    }
}

void BrowserClientHandler::onUserActivation() {
    activation_.grant(BrowserUserActivation::now());
}

void BrowserClientHandler::openOutsideOnClick(const QUrl& url) {
    // The refusal log carries the address without query, fragment or user info, cut to 200
    // characters.
    if (!activation_.consume(BrowserUserActivation::now())) {
        qWarning("browser: %s not opened in the desktop's browser: no click of the user",
                 qUtf8Printable(loggable(url.toString()).left(200)));
        return;
    }
    BrowserNavigationPolicy::openOutside(url);
}

QWebEnginePage* BrowserClientHandler::onBeforePopup(QWebEnginePage* browser) {
    // The page asking for a window gets its target itself when the view may
    // show it, otherwise the desktop's browser does; the stand-in page is
    // never shown and goes once it has told the target.
    auto* popup = new BrowserPopupPage(browser->profile(), browser);
    // The requester may be gone by the time the target arrives; the pointer turns null and the
    // load is skipped.
    QPointer<QWebEnginePage> requester(browser);
    connect(popup, &BrowserPopupPage::targetFound, this, [this, requester](const QUrl& url) {
        // Treated as a followed link (link true), so a web address outside the account hosts is
        // offered to the desktop's browser, subject to a recent user press.
        switch (BrowserNavigationPolicy::fromDeployment().decide(url, true)) {
            case BrowserNavigationPolicy::Decision::Load:
                if (requester) requester->load(url);
                break;
            case BrowserNavigationPolicy::Decision::OpenOutside: openOutsideOnClick(url); break;
            case BrowserNavigationPolicy::Decision::Refuse:
                qWarning("browser: window refused for %s", qUtf8Printable(loggable(url.toString()).left(200)));
                break;
        }
    });
    popups_.append(popup);
    // Each popup counts as a browser until it is destroyed.
    ++g_browserCount;
    // A window opened without an address never names a target; it goes too.
    QTimer::singleShot(kPopupWaitMs, popup, &QObject::deleteLater);
    // Lowers the count and drops every list entry whose popup is gone.
    connect(popup, &QObject::destroyed, this, [this]() {
        --g_browserCount;
        for (int i = popups_.size() - 1; i >= 0; --i)
            if (!popups_.at(i)) popups_.removeAt(i);
    });
    return popup;
}

bool BrowserClientHandler::onBeforeBrowse(QWebEnginePage*, const QUrl& url, bool link) {
    // A fresh policy is built from the deployment for every navigation.
    switch (BrowserNavigationPolicy::fromDeployment().decide(url, link)) {
        case BrowserNavigationPolicy::Decision::Load: return true;
        // Returning false stops the navigation in the view even when the address goes to the
        // desktop's browser.
        case BrowserNavigationPolicy::Decision::OpenOutside: openOutsideOnClick(url); return false;
        case BrowserNavigationPolicy::Decision::Refuse: break;
    }
    qWarning("browser: navigation refused: %s", qUtf8Printable(loggable(url.toString()).left(200)));
    return false;
}

bool BrowserClientHandler::onCertificateError(const QWebEngineCertificateError& error) {
    const QString host = error.url().host();
    // The error must be overridable by the engine and the policy must accept the chain for the
    // host. The policy is rebuilt from the deployment on each error.
    const bool accepted =
        error.isOverridable() && BrowserCertificatePolicy::fromDeployment().accepts(host, error.certificateChain());
    if (accepted)
        qInfo("browser: certificate of %s verified against the deployment CA", qUtf8Printable(host));
    else
        qWarning("browser: certificate error refused for %s: %s", qUtf8Printable(host),
                 qUtf8Printable(error.errorDescription()));
    return accepted;
}

void BrowserClientHandler::onAfterCreated(QWebEnginePage* browser) {
    // Counted on every call, but only the first page seen is adopted as the main browser, gets an
    // id and the start script.
    ++g_browserCount;
    if (!browser_) {
        browser_ = qobject_cast<BrowserPage*>(browser);
        browserId_ = g_nextBrowserId++;
        installStartScript();
        if (listener_) listener_->onBrowserCreated();
    }
}

bool BrowserClientHandler::doClose(QWebEnginePage* browser) {
    // Only the main page sets closing_. The false result lets the close go ahead in every case.
    if (browser == browser_) closing_ = true;
    return false;
}

void BrowserClientHandler::onBeforeClose(QWebEnginePage* browser) {
    // Pages other than the main one are ignored here; popups are counted down through their
    // destroyed signal instead.
    if (browser == browser_) {
        browser_.clear();
        --g_browserCount;
    }
}

void BrowserClientHandler::onLoadStart(QWebEnginePage* browser) {
    // The registered script runs in the new document from its start (see
    // installStartScript); the listener learns that a load began.
    if (browser != browser_) return;
    if (listener_) listener_->onLoadingStateChanged(true);
}

void BrowserClientHandler::onPageLoadFinished(bool ok) {
    // Only the main page's loads are reported. The signal is connected for the page built in
    // createBrowser, which is adopted once onAfterCreated has run.
    BrowserPage* page = browser_;
    if (!page) return;
    forwardNavState();
    const QString url = page->url().toString();
    if (ok) {
        // A successful load is always reported as status 200, since the engine gives no status
        // code here.
        onLoadEnd(page, url, 200);
        return;
    }
    // A failed load either never committed (stopped or replaced), or shows the
    // server's error answer, or shows the engine's own error page.
    if (page->url() != page->pendingUrl()) {
        onLoadError(page, kAborted, QStringLiteral("ERR_ABORTED"), page->pendingUrl().toString());
        return;
    }
    QPointer<BrowserPage> guard(page);
    // Reads the frame's real address asynchronously. The guard skips the answer if the page is
    // gone or is no longer the main one.
    page->runJavaScript(QStringLiteral("location.href"), [this, guard, url](const QVariant& href) {
        if (!guard || guard != browser_) return;
        const QString frameUrl = href.toString();
        if (isErrorPageUrl(frameUrl)) {
            onLoadError(guard, kFailed, QStringLiteral("ERR_FAILED"), url);
            // The error-page address passes 0 here, and onLoadEnd turns it into kErrorPageStatus
            // (501) through isErrorPageUrl.
            onLoadEnd(guard, frameUrl, 0);
        } else {
            onLoadEnd(guard, url, kHttpErrorStatus);
        }
    });
}

void BrowserClientHandler::onLoadEnd(QWebEnginePage* browser, const QString& url, int httpStatusCode) {
    // Loads of the empty page are not reported and get no script.
    if (url == kAboutBlank) return;
    if (isErrorPageUrl(url)) httpStatusCode = kErrorPageStatus;
    // Runs the registered script again once the document has loaded, besides its run at document
    // creation.
    if (!script_.isEmpty() && browser) browser->runJavaScript(script_);
    if (listener_) listener_->onLoadEnd(browser, url, httpStatusCode);
}

void BrowserClientHandler::onLoadError(QWebEnginePage*, int errorCode, const QString& errorText,
                                       const QString& failedUrl) {
    // Stopped or replaced loads are expected and are not logged.
    if (errorCode == kAborted) return;
    // The page is built only as the log text; failedUrl is logged without query, fragment or user
    // info.
    const QString text = QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL ") + loggable(failedUrl) +
                         QStringLiteral(" with error ") + errorText + QStringLiteral(" (") +
                         QString::number(errorCode) + QStringLiteral(").</h2></body></html>");
    qWarning("%s", qUtf8Printable(text));
}

void BrowserClientHandler::forwardNavState() {
    if (!browser_ || !listener_) return;
    // Sent on each URL change and each finished load of the main page.
    listener_->onNavStateChanged(browser_->history()->canGoBack(), browser_->history()->canGoForward());
}
