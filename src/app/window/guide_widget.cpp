#include "app/window/guide_widget.h"

#include <QLabel>
#include <QVBoxLayout>

GuideWidget::GuideWidget(const Bubble& bubble, QWidget* parent) : QFrame(parent), bubble_(bubble) {
    setObjectName(QStringLiteral("GuideWidget"));
    setStyleSheet(
        QStringLiteral("QFrame#GuideWidget { background: rgb(%1); border-radius: 6px; }").arg(bubble.background));
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(bubble.title, this);
    title_->setObjectName(QStringLiteral("QLabelTitle"));
    title_->setStyleSheet(bubble.titleStyle);
    content_ = new QLabel(bubble.content, this);
    content_->setObjectName(QStringLiteral("QLabelContent"));
    content_->setStyleSheet(bubble.contentStyle);
    content_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(content_);
}
