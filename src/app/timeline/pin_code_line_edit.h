#pragma once

#include <QLineEdit>

// One field of the pin-code panel: a single hidden digit. Anything but a
// digit is cleared at once; Backspace and Delete clear the field and report
// it so that the panel can step back to the previous field.
class PinCodeLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PinCodeLineEdit(QWidget* parent = nullptr);

signals:
    void textEntered(QString text);
    void textDeleted();

public slots:
    void onTextChanged(QString text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
