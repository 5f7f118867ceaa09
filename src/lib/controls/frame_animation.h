#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Plays a sequence of picture frames in a loop (the loading and buffering
// animations). A frame whose picture is missing is drawn as a spinner arc, so
// the widget never shows an empty square.
class FrameAnimation : public QWidget {
    Q_OBJECT
public:
    explicit FrameAnimation(QWidget* parent = nullptr);
    // The program's loading animation (the window's and the tiles'), at the
    // size of its pictures.
    static FrameAnimation* loading(QWidget* parent = nullptr);

    // Frames "<prefix><i>.png" for i in 0..count-1.
    void setFrames(const QString& prefix, int count, int intervalMs);
    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    int currentFrame() const { return frame_; }
    int frameCount() const { return int(paths_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QStringList paths_;
    QPixmap current_;
    QTimer timer_;
    int frame_ = 0;
};
