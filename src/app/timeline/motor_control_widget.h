#pragma once

#include <QWidget>

class QPushButton;
class UiTimer;

// The direction pad of a pan-and-tilt camera (70 x 70). A held direction
// repeats its command every 300 ms; the release sends one more, so a short
// click sends exactly one.
class MotorControlWidget : public QWidget {
    Q_OBJECT
public:
    enum Direction { Left = 1, Right = 2, Up = 3, Down = 4 };
    static constexpr int kRepeatMs = 300;

    explicit MotorControlWidget(QWidget* parent = nullptr);

    // The button of a direction in the layout shown (null for up and down in
    // the two-button layout).
    QPushButton* button(Direction direction) const;
    // Cameras that only pan show a left and a right button side by side.
    void setTwoButtonLayout(bool two_buttons);
    bool isTwoButtonLayout() const { return two_buttons_; }
    // Replaces the repeat timer (takes ownership).
    void setRepeatTimer(UiTimer* timer);

signals:
    void motorDirectionTriggered(int direction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void onPressed();
    void onReleased();
    void onRepeat();

private:
    QPushButton* makeButton(Direction direction);

    QPushButton* left_btn_;
    QPushButton* up_btn_;
    QPushButton* right_btn_;
    QPushButton* down_btn_;
    QPushButton* pan_left_btn_;
    QPushButton* pan_right_btn_;
    bool two_buttons_ = false;
    UiTimer* repeat_timer_ = nullptr;
    QPushButton* held_ = nullptr;
};
