/*
 * Builds a centred column with a 64 by 64 frame animation above a "Buffering..." label. A mouse
 * press is forwarded as clicked() before QFrame's own handling. On a language change the label's
 * text is set again, so it follows the current translation.
 */
#include "controls/status_info_frame.h"

#include "controls/frame_animation.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

StatusInfoFrame::StatusInfoFrame(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("status_info_frame"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    animation_ = new FrameAnimation(this);
    animation_->setFixedSize(64, 64);
    animation_->setFrames(QStringLiteral(":/res/gif/state_sequencen_"), 26, 50);
    p_label_info_ = new QLabel(tr("Buffering..."), this);
    p_label_info_->setObjectName(QStringLiteral("p_label_info_"));
    p_label_info_->setAlignment(Qt::AlignCenter);
    layout->addWidget(animation_, 0, Qt::AlignHCenter);
    layout->addWidget(p_label_info_);
}

void StatusInfoFrame::mousePressEvent(QMouseEvent* event) {
    emit clicked();
    // Passing the event on keeps QFrame's default press behaviour after the signal.
    QFrame::mousePressEvent(event);
}

void StatusInfoFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) p_label_info_->setText(tr("Buffering..."));
    QFrame::changeEvent(event);
}
