/*
 * Builds one guide bubble from its Spec: a frame with an id-scoped background, holding a title
 * label above a word-wrapped body label, each given the spec's own style.
 */
#include "app/guide_widget.h"

#include <QLabel>
#include <QVBoxLayout>

GuideWidget::GuideWidget(const Spec& spec, QWidget* parent) : QFrame(parent), spec_(spec) {
    // The id selector in the style sheet below matches this frame alone, not its labels.
    setObjectName(QStringLiteral("GuideWidget"));
    setStyleSheet(
        QStringLiteral("QFrame#GuideWidget { background: rgb(%1); border-radius: 6px; }").arg(spec.background));
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(spec.title, this);
    title_->setObjectName(QStringLiteral("QLabelTitle"));
    title_->setStyleSheet(spec.titleStyle);
    content_ = new QLabel(spec.content, this);
    content_->setObjectName(QStringLiteral("QLabelContent"));
    content_->setStyleSheet(spec.contentStyle);
    content_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(content_);
}
