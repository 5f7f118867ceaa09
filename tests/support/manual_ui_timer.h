#pragma once

#include "app/timeline/ui_timer.h"

// A timer that only moves when the test advances it: time-outs fire in
// order for every due moment passed, as the real timer would have.
class ManualUiTimer : public UiTimer {
public:
    void start(int interval_ms) override {
        interval_ = interval_ms;
        due_ = now_ + interval_ms;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void setSingleShot(bool single_shot) override { single_shot_ = single_shot; }

    void advance(qint64 ms) {
        const qint64 target = now_ + ms;
        while (active_ && due_ <= target) {
            now_ = due_;
            if (single_shot_)
                active_ = false;
            else
                due_ += interval_;
            emit timeout();
        }
        now_ = target;
    }
    int interval() const { return interval_; }

private:
    qint64 now_ = 0;
    qint64 due_ = 0;
    int interval_ = 0;
    bool active_ = false;
    bool single_shot_ = false;
};
