#include "controls/browser_page.h"

#include "controls/browser_client_handler.h"

#include <QCoreApplication>
#include <QVector>
#include <QWebEngineCertificateError>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {
// Runs in every document of the page before its own scripts: a window asked
// for with a script address (javascript:, vbscript:, data:) is never opened,
// whether by window.open or by a link or form aimed at another window. The
// engine tells the program of a new window only after it has run such an
// address in it, so the refusal has to happen in the page.
const char kWindowGuard[] = R"JS((function () {
  const scriptAddress = (u) => /^[\s\u0000-\u001f]*(javascript|vbscript|data):/i.test(String(u == null ? '' : u).replace(/[\t\n\r]/g, ''));
  const open = window.open;
  const guarded = function (url, ...rest) {
    if (scriptAddress(url)) return null;
    return open.call(this, url, ...rest);
  };
  Object.defineProperty(window, 'open', { value: guarded, writable: false, configurable: false });
  const aimedElsewhere = (t) => t && t !== '_self' && t !== '_top' && t !== '_parent';
  document.addEventListener('click', (e) => {
    const a = e.target && e.target.closest ? e.target.closest('a[href], area[href]') : null;
    if (a && aimedElsewhere(a.target) && scriptAddress(a.getAttribute('href'))) e.preventDefault();
  }, true);
  document.addEventListener('submit', (e) => {
    const f = e.target;
    if (f && aimedElsewhere(f.target) && scriptAddress(f.getAttribute('action'))) e.preventDefault();
  }, true);
})();)JS";
}  // namespace

BrowserPage::BrowserPage(QWebEngineProfile* profile, BrowserClientHandler* handler, QObject* parent)
    : QWebEnginePage(profile, parent), handler_(handler) {
    // The engine's pop-up blocker: window.open without a click of the user
    // opens nothing, so no script address ever runs in a window of its own.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    QWebEngineScript guard;
    guard.setName(QStringLiteral("ulo-window-guard"));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::MainWorld);
    guard.setRunsOnSubFrames(true);
    guard.setSourceCode(QString::fromLatin1(kWindowGuard));
    scripts().insert(guard);
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        consoleLines_ = 0;
        dialogRefused_ = false;
    });
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
    return handler_ ? handler_->onBeforePopup(this) : nullptr;
}

bool BrowserPage::certificateError(const QWebEngineCertificateError& error) {
    return handler_ && handler_->onCertificateError(error);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Noted even when refused: the load that ends then is an aborted one.
    pendingUrl_ = url;
    if (!handler_ || !handler_->onBeforeBrowse(this, url, type == NavigationTypeLinkClicked)) return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

bool BrowserPage::isLeaveQuestion(const QString& message) {
    // The text the engine asks with (its own translation of it).
    return message ==
           QCoreApplication::translate(
               "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

void BrowserPage::noteRefusedDialog(const char* what) {
    if (dialogRefused_) return;
    dialogRefused_ = true;
    qWarning("browser: the page's %s refused; further dialogs of this page are refused silently", what);
}

void BrowserPage::javaScriptAlert(const QUrl&, const QString&) {
    noteRefusedDialog("alert");
}

bool BrowserPage::javaScriptConfirm(const QUrl&, const QString& msg) {
    // The view never keeps the user on a page that wants to be stayed on.
    if (isLeaveQuestion(msg)) return true;
    noteRefusedDialog("confirm");
    return false;
}

bool BrowserPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    noteRefusedDialog("prompt");
    return false;
}

QStringList BrowserPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    noteRefusedDialog("file chooser");
    return {};
}

QString BrowserPage::oneLogLine(const QString& text, int maxChars) {
    QString line;
    QVector<int> ends;  // where each escaped character ends, to cut between them
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            line += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            line += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            line += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            line += QLatin1String("\\t");
        else if (!c.isPrint() || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            line += c;
        if (line.size() > maxChars) {
            const QLatin1String more("...");
            while (!ends.isEmpty() && ends.last() > maxChars - more.size()) ends.removeLast();
            return line.left(ends.isEmpty() ? 0 : ends.last()) + more;
        }
        ends.append(line.size());
    }
    return line;
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                           const QString&) {
    // Only the page's errors may help to tell why a sign-in failed; what the
    // page writes is its own text, so it is cut, escaped and counted.
    if (level != ErrorMessageLevel) return;
    if (consoleLines_ > kConsoleLinesPerPage) return;
    if (consoleLines_++ == kConsoleLinesPerPage) {
        qWarning("browser console: further messages of this page are dropped");
        return;
    }
    qWarning("browser console error (line %d): %s", lineNumber, qUtf8Printable(oneLogLine(message, kConsoleLineChars)));
}
