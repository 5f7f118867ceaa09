/*
 * Forwards wheel turns over the camera grid frame as a signal and consumes them, and announces
 * each resize after the base class handles it.
 */
#include "app/window/q_frame_device_list.h"

#include <QWheelEvent>

QFrameDeviceList::QFrameDeviceList(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("right_frame"));
    setAttribute(Qt::WA_StyledBackground);
}

void QFrameDeviceList::wheelEvent(QWheelEvent* event) {
    emit signalWheelEvent(event);
    event->accept();
}

void QFrameDeviceList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    emit resized();
}
