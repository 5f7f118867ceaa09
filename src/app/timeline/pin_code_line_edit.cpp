#include "app/timeline/pin_code_line_edit.h"

#include <QKeyEvent>

PinCodeLineEdit::PinCodeLineEdit(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setContextMenuPolicy(Qt::NoContextMenu);
    setMaxLength(1);
    setAlignment(Qt::AlignCenter);
    // The digits must not be dragged or copied out of the field.
    setDragEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(this, &QLineEdit::textEdited, this, &PinCodeLineEdit::onTextChanged);
}

void PinCodeLineEdit::onTextChanged(QString text) {
    if (text.isEmpty()) return;
    const QChar c = text.at(0);
    if (text.size() != 1 || c < QLatin1Char('0') || c > QLatin1Char('9')) {
        clear();
        return;
    }
    emit textEntered(text);
}

void PinCodeLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        clear();
        emit textDeleted();
        event->accept();
        return;
    }
    // Copying a hidden digit out of the field is of no use to anyone else.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
