#include "controls/ulo_tool_tip.h"

#include <QLabel>
#include <QVBoxLayout>

ULOToolTip::ULOToolTip(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ULOToolTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QFrame#ULOToolTip { background: #252A33; border: 1px solid #2E3440;"
                       " border-radius: 6px; }"
                       "QLabel#ULOToolTipTitle { color: #E6E9EF; font-size: 13px; font-weight: bold; }"
                       "QLabel#ULOToolTipContent { color: #9AA3B2; font-size: 12px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("ULOToolTipTitle"));
    content_ = new QLabel(this);
    content_->setObjectName(QStringLiteral("ULOToolTipContent"));
    content_->setWordWrap(true);
    content_->setMaximumWidth(260);
    layout->addWidget(title_);
    layout->addWidget(content_);
}

void ULOToolTip::setTitle(const QString& title) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}
void ULOToolTip::setContent(const QString& content) {
    content_->setText(content);
}
QString ULOToolTip::title() const {
    return title_->text();
}
QString ULOToolTip::content() const {
    return content_->text();
}

void ULOToolTip::showAt(const QPoint& globalPos) {
    adjustSize();
    move(globalPos);
    show();
    raise();
}
