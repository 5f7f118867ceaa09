#include "app/timeline/motor_control_widget.h"

#include <QPushButton>

MotorControlWidget::MotorControlWidget(QWidget* parent) : QWidget(parent) {
    setFixedSize(70, 70);
    repeat_.setInterval(300);
    connect(&repeat_, &QTimer::timeout, this, [this] {
        if (held_) emit motorDirectionTiggered(held_);
    });
    struct Button {
        const char* name;
        int direction;
        int x;
        int y;
    };
    const Button buttons[] = {{"yuntai_left_btn", 1, 0, 25},
                              {"yuntai_right_btn", 2, 48, 25},
                              {"yuntai_up_btn", 3, 24, 0},
                              {"yuntai_down_btn", 4, 24, 51}};
    for (const Button& b : buttons) {
        auto* btn = new QPushButton(this);
        btn->setObjectName(QLatin1String(b.name));
        btn->setFixedSize(22, 19);
        btn->move(b.x, b.y);
        const int direction = b.direction;
        connect(btn, &QPushButton::pressed, this, [this, direction] {
            held_ = direction;
            repeat_.start();
        });
        connect(btn, &QPushButton::released, this, [this] {
            if (held_) emit motorDirectionTiggered(held_);
            repeat_.stop();
            held_ = 0;
        });
    }
}
