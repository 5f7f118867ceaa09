#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Where a page may take the view, which has no address bar: its main frame
// shows only https pages of the account hosts (and the empty about:blank), so
// that nothing inside the program can pass for the sign-in page. A link to
// any other http or https address opens in the desktop's browser, where the
// user sees where it leads; everything else (data:, qrc:, file:, plain http,
// a script or redirect elsewhere) is refused.
class BrowserNavigationPolicy {
public:
    enum class Decision { Load, OpenOutside, Refuse };

    explicit BrowserNavigationPolicy(const QStringList& hosts);
    // The deployment's account hosts.
    static BrowserNavigationPolicy fromDeployment();

    // Whether the main frame may show url.
    bool allows(const QUrl& url) const;
    // What to do with a main-frame navigation to url; link: the user (or the
    // page on their behalf) followed a link or opened a window, rather than
    // a redirect, a form or a script sending the page elsewhere.
    Decision decide(const QUrl& url, bool link) const;

    // Hands url to the desktop's browser (http and https only).
    static void openOutside(const QUrl& url);
    // Tests take the addresses instead of starting a browser; a null opener
    // restores the desktop's.
    static void setOutsideOpenerForTest(std::function<void(const QUrl&)> opener);

private:
    QStringList hosts_;
};
