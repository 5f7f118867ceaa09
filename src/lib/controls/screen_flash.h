#pragma once

#include <QWidget>

class QPropertyAnimation;

// The white flash of a screenshot: a child widget raised over the window's
// contents that fades from 0.9 to nothing and then deletes itself. As a
// child it is blended by Qt itself, so it looks the same with or without a
// compositing manager, and it goes with the window if that closes first.
class ScreenFlash : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal strength READ strength WRITE setStrength)
public:
    static constexpr qreal kStart = 0.9;

    ScreenFlash(QWidget* window, int durationMs);

    // The white's opacity, from kStart down to 0.
    qreal strength() const { return strength_; }
    void setStrength(qreal strength);
    QPropertyAnimation* fade() const { return fade_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal strength_ = kStart;
    QPropertyAnimation* fade_ = nullptr;
};
