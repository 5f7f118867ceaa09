#include "controls/m_cef_web_view.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

MCefWebView::MCefWebView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("login_view_"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    notice_ = new QLabel(tr("Sign-in page"), this);
    notice_->setObjectName(QStringLiteral("login_view_notice_"));
    notice_->setAlignment(Qt::AlignCenter);
    layout->addWidget(notice_);
}

void MCefWebView::loadUrl(const QUrl& url) {
    url_ = url;
    emit urlChanged(url);
}

void MCefWebView::registerScript(const QString& script) {
    Q_UNUSED(script);
}

void MCefWebView::runScript(const QString& code) {
    Q_UNUSED(code);
}

void MCefWebView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_ && !size().isEmpty()) {
        shownOnce_ = true;
        emit inited();
    }
}

void MCefWebView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) notice_->setText(tr("Sign-in page"));
    QWidget::changeEvent(event);
}
