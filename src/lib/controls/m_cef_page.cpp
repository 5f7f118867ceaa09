/*
 * Forwards a page's new-window and certificate-error requests to its client handler, refusing both
 * once the handler is gone. It records each main-frame navigation target before letting the base
 * class decide.
 */
#include "controls/m_cef_page.h"

#include "controls/m_cef_client_handler.h"

#include <QWebEngineCertificateError>

MCefPage::MCefPage(QWebEngineProfile* profile, MCefClientHandler* handler, QObject* parent)
    : QWebEnginePage(profile, parent), handler_(handler) {}

QWebEnginePage* MCefPage::createWindow(WebWindowType) {
    return handler_ ? handler_->onBeforePopup(this) : nullptr;
}

bool MCefPage::certificateError(const QWebEngineCertificateError& error) {
    return handler_ && handler_->onCertificateError(error);
}

bool MCefPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isMainFrame) pendingUrl_ = url;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
