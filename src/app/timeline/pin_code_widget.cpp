#include "app/timeline/pin_code_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>

PinCodeWidget::PinCodeWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        fields_[i] = new QLineEdit(this);
        fields_[i]->setObjectName(QStringLiteral("lineEditPin%1").arg(i));
        fields_[i]->setEchoMode(QLineEdit::Password);
        fields_[i]->setMaxLength(1);
        fields_[i]->setAlignment(Qt::AlignCenter);
        fields_[i]->setFixedSize(36, 40);
        fields_[i]->setContextMenuPolicy(Qt::NoContextMenu);
        layout->addWidget(fields_[i]);
        connect(fields_[i], &QLineEdit::textEdited, this, [this, i](const QString& t) { onEdited(i, t); });
    }
    reset();
}

void PinCodeWidget::reset() {
    for (int i = 0; i < 4; ++i) {
        fields_[i]->clear();
        fields_[i]->setEnabled(i == 0);
    }
    code_ = QStringLiteral("    ");
    fields_[0]->setFocus();
}

void PinCodeWidget::onEdited(int index, const QString& text) {
    bool digit = false;
    text.toInt(&digit);
    if (!digit || text.size() != 1) {
        fields_[index]->clear();
        return;
    }
    code_[index] = text.at(0);
    if (index < 3) {
        fields_[index]->setEnabled(false);
        fields_[index + 1]->setEnabled(true);
        fields_[index + 1]->setFocus();
        fields_[index + 1]->selectAll();
        return;
    }
    emit onPinCodeChanged(code_);
}
