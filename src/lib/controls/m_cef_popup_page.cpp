/*
 * Catches the first real main-frame address a popup page is asked to load and reports it once. It
 * refuses every navigation and then deletes itself.
 */
#include "controls/m_cef_popup_page.h"

MCefPopupPage::MCefPopupPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool MCefPopupPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (!isMainFrame || found_ || url.isEmpty() || url.toString() == QLatin1String("about:blank")) return false;
    found_ = true;
    emit targetFound(url);
    deleteLater();
    return false;
}
