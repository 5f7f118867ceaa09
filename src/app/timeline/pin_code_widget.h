#pragma once

#include <QWidget>

class QLineEdit;

// Four one-digit fields for a camera's pin code; the fourth digit completes it.
class PinCodeWidget : public QWidget {
    Q_OBJECT
public:
    explicit PinCodeWidget(QWidget* parent = nullptr);

    // Clears the fields and puts the focus back on the first.
    void reset();

signals:
    void onPinCodeChanged(QString text);

private:
    void onEdited(int index, const QString& text);

    QLineEdit* fields_[4] = {};
    QString code_{QStringLiteral("    ")};
};
