/*
 * Runs a four-digit pin entry as a chain of one-character fields, only one of them enabled at a
 * time. A digit from a field is stored at its position in pincode_ and moves the input on to the
 * next field; a digit in the fourth field emits pinCodeChanged with all four characters. A
 * deletion in fields 1 to 3 moves the input back one field. reset clears every field and the code
 * and returns to the first field.
 */
#include "app/timeline/pin_code_widget.h"

#include "app/timeline/pin_code_line_edit.h"
#include "app/timeline/timeline_style.h"

#include <QHBoxLayout>

// Positions not typed yet read as spaces.
PinCodeWidget::PinCodeWidget(QWidget* parent) : QWidget(parent), pincode_(kDigits, QLatin1Char(' ')) {
    setObjectName(QStringLiteral("PinCodeWidget"));
    setStyleSheet(TimelineStyle::sheet());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (int i = 0; i < kDigits; ++i) {
        auto* field = new PinCodeLineEdit(this);
        field->setObjectName(QStringLiteral("lineEditPin%1").arg(i));
        field->setFixedSize(40, 48);
        row->addWidget(field);
        fields_[i] = field;
        // The index is captured by value, so each field reports its own position.
        connect(field, &QLineEdit::selectionChanged, this, [this, i] { selectionChanged(i); });
    }
    connect(fields_[0], &PinCodeLineEdit::textEntered, this, &PinCodeWidget::on_lineEditPin0_textEdited);
    connect(fields_[1], &PinCodeLineEdit::textEntered, this, &PinCodeWidget::on_lineEditPin1_textEdited);
    connect(fields_[2], &PinCodeLineEdit::textEntered, this, &PinCodeWidget::on_lineEditPin2_textEdited);
    connect(fields_[3], &PinCodeLineEdit::textEntered, this, &PinCodeWidget::on_lineEditPin3_textEdited);
    // Field 0 has no deletion connection: there is no field before it.
    connect(fields_[1], &PinCodeLineEdit::textDeleted, this, &PinCodeWidget::on_lineEditPin1_textDeleted);
    connect(fields_[2], &PinCodeLineEdit::textDeleted, this, &PinCodeWidget::on_lineEditPin2_textDeleted);
    connect(fields_[3], &PinCodeLineEdit::textDeleted, this, &PinCodeWidget::on_lineEditPin3_textDeleted);
    // Leaves only field 0 enabled and focused.
    reset();
}

void PinCodeWidget::reset() {
    for (int i = 0; i < kDigits; ++i) {
        fields_[i]->clear();
        fields_[i]->setEnabled(i == 0);
    }
    pincode_.fill(QLatin1Char(' '));
    fields_[0]->setFocus();
}

void PinCodeWidget::on_lineEditPin0_textEdited(QString arg1) {
    digitEntered(0, arg1);
}
void PinCodeWidget::on_lineEditPin1_textEdited(QString arg1) {
    digitEntered(1, arg1);
}
void PinCodeWidget::on_lineEditPin2_textEdited(QString arg1) {
    digitEntered(2, arg1);
}
void PinCodeWidget::on_lineEditPin3_textEdited(QString arg1) {
    digitEntered(3, arg1);
}
void PinCodeWidget::on_lineEditPin1_textDeleted() {
    stepBack(1);
}
void PinCodeWidget::on_lineEditPin2_textDeleted() {
    stepBack(2);
}
void PinCodeWidget::on_lineEditPin3_textDeleted() {
    stepBack(3);
}
void PinCodeWidget::on_lineEditPin0_selectionChanged() {
    selectionChanged(0);
}
void PinCodeWidget::on_lineEditPin1_selectionChanged() {
    selectionChanged(1);
}
void PinCodeWidget::on_lineEditPin2_selectionChanged() {
    selectionChanged(2);
}
void PinCodeWidget::on_lineEditPin3_selectionChanged() {
    selectionChanged(3);
}

void PinCodeWidget::digitEntered(int index, const QString& digit) {
    // Anything but a single digit changes nothing.
    if (digit.size() != 1 || !digit.at(0).isDigit()) return;
    pincode_[index] = digit.at(0);
    // Example: a digit in field 1 disables field 1, enables and focuses field 2 and selects its
    // text, so that a digit already there is replaced when typed over.
    if (index < kDigits - 1) {
        PinCodeLineEdit* next = fields_[index + 1];
        fields_[index]->setEnabled(false);
        next->setEnabled(true);
        next->setFocus();
        next->selectAll();
        return;
    }
    // Sent each time the last field gets a digit; the last field stays enabled.
    emit pinCodeChanged(pincode_);
}

void PinCodeWidget::stepBack(int index) {
    // Field 0 has nowhere to step back to.
    if (index < 1) return;
    PinCodeLineEdit* previous = fields_[index - 1];
    fields_[index]->setEnabled(false);
    previous->setEnabled(true);
    previous->setFocus();
    previous->selectAll();
}

void PinCodeWidget::selectionChanged(int index) {
    // selectAll changes the selection itself; the check for selected text stops that second call
    // from selecting again.
    PinCodeLineEdit* field = fields_[index];
    // With the digit selected, typing replaces it instead of being refused by
    // the one-character limit.
    if (field->hasFocus() && !field->text().isEmpty() && !field->hasSelectedText()) field->selectAll();
}
