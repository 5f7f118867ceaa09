/*
 * Builds a frameless modal dialog from nested frames. An outer layout's margin leaves room for a
 * drop shadow around a shadow frame. Inside it, the styled window holds the header row (title and
 * close button), a one-pixel rule, the word-wrapped body and the Cancel / OK row. exec() fills in
 * the title and text, sizes the box and centres it over its parent's window, then runs the dialog.
 * OK ends it with 1, while Cancel and the close button end it with 0. Button texts are set by
 * retranslate() at construction and on each language change, and a left-button drag on the body
 * moves the window.
 */
#include "controls/m_message_box.h"

#include "controls/compositing.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

MMessageBox::MMessageBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MMessageBox"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Rounded with a drop shadow when a compositor blends the transparent
    // margin around it; otherwise a square box that fills its whole window.
    const bool translucent = Compositing::applyTo(this);
    setModal(true);

    // The outer frame leaves room for the drop shadow around the window.
    auto* outer = new QVBoxLayout(this);
    // The 12-pixel margin is the transparent band that the shadow below is drawn into; with no
    // compositor there is no band.
    outer->setContentsMargins(translucent ? QMargins(12, 12, 12, 12) : QMargins());
    msg_shadow_window_ = new QFrame(this);
    msg_shadow_window_->setObjectName(QStringLiteral("msg_shadow_window_"));
    outer->addWidget(msg_shadow_window_);
    auto* shadowLayout = new QVBoxLayout(msg_shadow_window_);
    shadowLayout->setContentsMargins(0, 0, 0, 0);

    msg_window_ = new QFrame(msg_shadow_window_);
    msg_window_->setObjectName(QStringLiteral("msg_window_"));
    msg_window_->setAttribute(Qt::WA_StyledBackground);
    if (translucent) {
        auto* shadow = new QGraphicsDropShadowEffect(msg_window_);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 160));
        msg_window_->setGraphicsEffect(shadow);
    } else {
        // Without the shadow and transparency the corners stay square, so no background shows
        // outside a rounded edge.
        msg_window_->setStyleSheet(QStringLiteral("QWidget#msg_window_{border-radius:0px;}"));
    }
    shadowLayout->addWidget(msg_window_);

    auto* layout = new QVBoxLayout(msg_window_);
    layout->setContentsMargins(16, 10, 10, 16);
    layout->setSpacing(10);

    auto* head = new QHBoxLayout();
    msg_head_ = new QLabel(msg_window_);
    msg_head_->setObjectName(QStringLiteral("msg_head_"));
    // Questions may quote names other parties chose: never read as markup.
    msg_head_->setTextFormat(Qt::PlainText);
    msg_close_btn_ = new QPushButton(msg_window_);
    msg_close_btn_->setIcon(QIcon(QStringLiteral(":/res/imgs/title_close.png")));
    msg_close_btn_->setObjectName(QStringLiteral("msg_close_btn_"));
    msg_close_btn_->setCursor(Qt::PointingHandCursor);
    head->addWidget(msg_head_, 1);
    head->addWidget(msg_close_btn_);
    layout->addLayout(head);

    auto* line = new QFrame(msg_window_);
    line->setObjectName(QStringLiteral("msg_hort_line"));
    line->setFixedHeight(1);
    layout->addWidget(line);

    msg_body_ = new QLabel(msg_window_);
    msg_body_->setObjectName(QStringLiteral("msg_body_"));
    // The body may quote the same kind of names, so it is plain text too.
    msg_body_->setTextFormat(Qt::PlainText);
    msg_body_->setWordWrap(true);
    // At least 320 by 64, so a short message still makes a box of usable size; word wrap lets long
    // texts grow taller instead of wider.
    msg_body_->setMinimumSize(320, 64);
    msg_body_->setAlignment(Qt::AlignCenter);
    layout->addWidget(msg_body_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    msg_cancel_btn_ = new QPushButton(msg_window_);
    msg_cancel_btn_->setObjectName(QStringLiteral("msg_cancel_btn_"));
    msg_ok_btn_ = new QPushButton(msg_window_);
    msg_ok_btn_->setObjectName(QStringLiteral("msg_ok_btn_"));
    // As the default button, OK is what Enter triggers.
    msg_ok_btn_->setDefault(true);
    buttons->addWidget(msg_cancel_btn_);
    buttons->addWidget(msg_ok_btn_);
    layout->addLayout(buttons);

    // done(1) and done(0) give exec() its two results; Escape rejects through QDialog, which also
    // ends with 0.
    connect(msg_ok_btn_, &QPushButton::clicked, this, [this] { done(1); });
    connect(msg_cancel_btn_, &QPushButton::clicked, this, [this] { done(0); });
    connect(msg_close_btn_, &QPushButton::clicked, this, [this] { done(0); });
    // Sets the button texts for the current language.
    retranslate();
}

int MMessageBox::exec(const QString& text, const QString& title) {
    msg_head_->setText(title);
    msg_body_->setText(text);
    // adjustSize runs first, so width() and height() below are those of the sized box.
    adjustSize();
    if (QWidget* p = parentWidget()) {
        const QWidget* w = p->window();
        // Centred on the parent's top-level window. With an 800x600 window and a 400x200 box, the
        // box's top-left lands 200, 200 from the window's top-left.
        move(w->mapToGlobal(QPoint(0, 0)) + QPoint((w->width() - width()) / 2, (w->height() - height()) / 2));
    }
    // Any result other than 1 is mapped to 0.
    return QDialog::exec() == 1 ? 1 : 0;
}

void MMessageBox::retranslate() {
    msg_ok_btn_->setText(tr("OK"));
    msg_cancel_btn_->setText(tr("Cancel"));
    msg_close_btn_->setToolTip(tr("WindowClose"));
}

void MMessageBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// The box has no system frame, so it is dragged by its body.
void MMessageBox::mousePressEvent(QMouseEvent* event) {
    // Remembers where inside the frame the press landed, so each move keeps that point under the
    // pointer.
    if (event->button() == Qt::LeftButton) dragOffset_ = event->globalPos() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void MMessageBox::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPos() - dragOffset_);
    QDialog::mouseMoveEvent(event);
}
