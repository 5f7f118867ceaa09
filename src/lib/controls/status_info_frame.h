#pragma once

#include <QFrame>

class QLabel;
class FrameAnimation;

// The buffering notice over a playing tile: the loading animation with
// "Buffering...". A press anywhere on it emits clicked().
class StatusInfoFrame : public QFrame {
    Q_OBJECT
public:
    explicit StatusInfoFrame(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    FrameAnimation* animation_ = nullptr;
    QLabel* p_label_info_ = nullptr;
};
