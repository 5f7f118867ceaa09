/*
 * Stands in for a window that a page opens. The first top-level address it is sent to is emitted
 * through targetFound(), and then the page deletes itself. Script, sound and every dialog are
 * switched off or answered at once, so nothing waits on a user.
 */
#include "controls/browser_popup_page.h"

#include "controls/browser_page.h"

#include <QWebEngineSettings>

BrowserPopupPage::BrowserPopupPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    setAudioMuted(true);
}

bool BrowserPopupPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // Frame loads, empty and about:blank loads, and any address after the first are refused. The
    // page itself never loads anything, since every path returns false.
    if (!isMainFrame || found_ || url.isEmpty() || url.toString() == QLatin1String("about:blank")) return false;
    found_ = true;
    // Not from inside the engine's call: the target is handed on, and the
    // page deleted, once the engine is done with it.
    QMetaObject::invokeMethod(
        this,
        [this, url]() {
            emit targetFound(url);
            deleteLater();
        },
        Qt::QueuedConnection);
    return false;
}

void BrowserPopupPage::javaScriptAlert(const QUrl&, const QString&) {}

bool BrowserPopupPage::javaScriptConfirm(const QUrl&, const QString& msg) {
    return BrowserPage::isLeaveQuestion(msg);
}

bool BrowserPopupPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    return false;
}

QStringList BrowserPopupPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    return {};
}

void BrowserPopupPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) {}
