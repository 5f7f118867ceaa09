/*
 * Decides where the main frame of a page may go, from a list of allowed hosts that is lowercased
 * once. It also hands web addresses to the desktop's browser, or to an opener that tests can
 * install. A policy built from the deployment allows the account host and the account API host.
 * Addresses are logged without query, fragment or user info.
 */
#include "controls/browser_navigation_policy.h"

#include "utils/deployment.h"

#include <QDesktopServices>

namespace {

std::function<void(const QUrl&)>& outsideOpener() {
    // A static local, so the test opener lives for the rest of the process; an empty function
    // selects QDesktopServices.
    static std::function<void(const QUrl&)> opener;
    return opener;
}

bool isWeb(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QString loggable(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString().left(200);
}

}  // namespace

BrowserNavigationPolicy::BrowserNavigationPolicy(const QStringList& hosts) {
    // Empty hosts are dropped, so an unset deployment host allows nothing.
    for (const QString& h : hosts)
        if (!h.isEmpty()) hosts_.append(h.toLower());
}

BrowserNavigationPolicy BrowserNavigationPolicy::fromDeployment() {
    const Deployment& d = Deployment::instance();
    return BrowserNavigationPolicy({d.accountHost, d.accountApiHost});
}

bool BrowserNavigationPolicy::allows(const QUrl& url) const {
    if (url.toString() == QLatin1String("about:blank")) return true;
    return url.isValid() && url.scheme() == QLatin1String("https") && url.port(443) == 443 &&
           url.userInfo().isEmpty() && hosts_.contains(url.host().toLower());
}

BrowserNavigationPolicy::Decision BrowserNavigationPolicy::decide(const QUrl& url, bool link) const {
    if (allows(url)) return Decision::Load;
    // Only followed links to valid http or https addresses with a host go outside; everything else
    // that is not allowed is refused.
    if (link && isWeb(url)) return Decision::OpenOutside;
    return Decision::Refuse;
}

void BrowserNavigationPolicy::openOutside(const QUrl& url) {
    // Checked again here, so callers cannot send other schemes to the desktop.
    if (!isWeb(url)) return;
    qInfo("browser: %s opens in the desktop's browser", qUtf8Printable(loggable(url)));
    if (outsideOpener())
        outsideOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

void BrowserNavigationPolicy::setOutsideOpenerForTest(std::function<void(const QUrl&)> opener) {
    outsideOpener() = std::move(opener);
}
