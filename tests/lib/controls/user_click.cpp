/*
 * Clicks an element like a user would. It runs a script in the page to find the element's centre
 * in viewport coordinates, waits up to 10 s for the asynchronous result, then sends move, press
 * and release at that point to the engine's focus proxy widget.
 */
#include "user_click.h"

#include "controls/browser_web_view.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>

bool userClick(BrowserWebView* view, const QString& selector) {
    QWebEnginePage* page = view->page();
    // The focus proxy is the widget that receives the engine's input; without it there is nothing
    // to click.
    QWidget* target = view->browserWidget() ? view->browserWidget()->focusProxy() : nullptr;
    if (!page || !target) return false;
    // The selector goes in as a JSON array read back with [0], so its quotes and backslashes are
    // escaped by the JSON writer.
    const QString js = QStringLiteral(
                           "(function() { const e = document.querySelector(%1[0]); if (!e) return '';"
                           " const r = e.getBoundingClientRect();"
                           " return JSON.stringify({x: r.left + r.width / 2, y: r.top + r.height / 2}); })()")
                           .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact)));
    QString where;
    bool done = false;
    page->runJavaScript(js, [&](const QVariant& v) {
        where = v.toString();
        done = true;
    });
    // Empty result: no element matched the selector.
    if (!waitFor([&] { return done; }, 10000) || where.isEmpty()) return false;
    const QJsonObject o = QJsonDocument::fromJson(where.toUtf8()).object();
    const QPoint p(int(o.value(QStringLiteral("x")).toDouble()), int(o.value(QStringLiteral("y")).toDouble()));
    // A centre outside the widget means the element is scrolled away or off screen.
    if (!target->rect().contains(p)) return false;
    QTest::mouseMove(target, p);
    QTest::mousePress(target, Qt::LeftButton, {}, p);
    QTest::mouseRelease(target, Qt::LeftButton, {}, p);
    return true;
}
