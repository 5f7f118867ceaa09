#pragma once

#include <QTimer>
#include <QWidget>

class QPushButton;

// Pan and tilt buttons; a held button repeats its direction every 300 ms.
class MotorControlWidget : public QWidget {
    Q_OBJECT
public:
    explicit MotorControlWidget(QWidget* parent = nullptr);

signals:
    void motorDirectionTiggered(int direction);

private:
    QTimer repeat_;
    int held_ = 0;
};
