#include "app/window/sheet_dialog.h"

#include "controls/compositing.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QVBoxLayout>

SheetDialog::SheetDialog(const QString& objectName, const QString& frameName, QWidget* parent) : QDialog(parent) {
    setObjectName(objectName);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    translucent_ = Compositing::applyTo(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(translucent_ ? QMargins(12, 12, 12, 12) : QMargins());
    // As large as its content in the language shown, whichever it was
    // built in.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    frame_ = new QFrame(this);
    frame_->setObjectName(frameName);
    frame_->setAttribute(Qt::WA_StyledBackground);
    if (translucent_) {
        auto* shadow = new QGraphicsDropShadowEffect(frame_);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 160));
        frame_->setGraphicsEffect(shadow);
    }
    setFrameRules(QString());
    outer->addWidget(frame_);
}

void SheetDialog::setFrameRules(const QString& rules) {
    QString sheet = rules;
    if (!translucent_) sheet += QStringLiteral("QWidget#%1{border-radius:0px;}\n").arg(frame_->objectName());
    frame_->setStyleSheet(sheet);
}

void SheetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* p = parentWidget()) {
        const QWidget* w = p->window();
        move(w->mapToGlobal(QPoint(0, 0)) + QPoint((w->width() - width()) / 2, (w->height() - height()) / 2));
    }
}

void SheetDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// No system frame: the dialog is dragged by its body.
void SheetDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragOffset_ = event->globalPos() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void SheetDialog::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPos() - dragOffset_);
    QDialog::mouseMoveEvent(event);
}
