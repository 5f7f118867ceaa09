#pragma once

#include <QString>
#include <QWidget>

class PinCodeLineEdit;

// Four one-digit fields "lineEditPin0".."lineEditPin3". Only one field is
// enabled at a time: a digit moves on to the next field, deleting steps back,
// and the fourth digit reports the whole code.
class PinCodeWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDigits = 4;

    explicit PinCodeWidget(QWidget* parent = nullptr);

    PinCodeLineEdit* field(int index) const { return fields_[index]; }
    // Clears all fields and puts the input back in the first one.
    void reset();

signals:
    void pinCodeChanged(QString text);

public slots:
    void on_lineEditPin0_textEdited(QString arg1);
    void on_lineEditPin1_textEdited(QString arg1);
    void on_lineEditPin2_textEdited(QString arg1);
    void on_lineEditPin3_textEdited(QString arg1);
    void on_lineEditPin1_textDeleted();
    void on_lineEditPin2_textDeleted();
    void on_lineEditPin3_textDeleted();
    void on_lineEditPin0_selectionChanged();
    void on_lineEditPin1_selectionChanged();
    void on_lineEditPin2_selectionChanged();
    void on_lineEditPin3_selectionChanged();

private:
    void digitEntered(int index, const QString& digit);
    void stepBack(int index);
    void selectionChanged(int index);

    PinCodeLineEdit* fields_[kDigits] = {};
    QString pincode_;  // never logged; cleared on reset
};
