#pragma once

#include <QObject>

class QTimer;

// The timer the timeline and motor panels run their delays and repeats on.
// Widgets own one and may be handed another (tests drive a manual one, so
// that timer rules are checked without waiting for real time to pass).
class UiTimer : public QObject {
    Q_OBJECT
public:
    explicit UiTimer(QObject* parent = nullptr) : QObject(parent) {}
    ~UiTimer() override = default;

    // Starts (or restarts) the timer with the given interval.
    virtual void start(int interval_ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool single_shot) = 0;

signals:
    void timeout();
};

// The ordinary timer on the widget's event loop.
class QtUiTimer : public UiTimer {
    Q_OBJECT
public:
    explicit QtUiTimer(QObject* parent = nullptr);

    void start(int interval_ms) override;
    void stop() override;
    bool isActive() const override;
    void setSingleShot(bool single_shot) override;

private:
    QTimer* timer_;
};
