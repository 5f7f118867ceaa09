#pragma once

#include <QFrame>

// The frame that holds the camera grid; the wheel over it turns the pages.
class QFrameDeviceList : public QFrame {
    Q_OBJECT
public:
    explicit QFrameDeviceList(QWidget* parent = nullptr);

signals:
    void signalWheelEvent(QWheelEvent* event);
    void resized();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
