#pragma once

#include <QObject>
#include <QTimer>

// The beat at which the playing tiles of the GUI thread take their next
// pictures. One timer for all of them: the tiles' new pictures then reach
// the window in the same pass, which repaints and flushes them together,
// instead of one wake-up, repaint and flush per tile and picture.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 25;

    // The GUI thread's ticker.
    static FrameTicker& shared();

    // The timer runs while at least one tile is attached.
    void attach();
    void detach();
    int attached() const { return attached_; }
    bool isTicking() const { return timer_.isActive(); }

signals:
    void tick();

private:
    FrameTicker();

    QTimer timer_;
    int attached_ = 0;
};
