#include "app/timeline/time_line_tools_widget.h"

#include <QWheelEvent>

TimeLineToolsWidget::TimeLineToolsWidget(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TimeLineToolsWidget"));
    setFixedHeight(48);
}

void TimeLineToolsWidget::updateFileHeaders(QVector<RecordFileHeader> headers) {
    headers_ = std::move(headers);
    update();
}

void TimeLineToolsWidget::updateFrameInfo(FrameInfo frame_info) {
    position_ = int(frame_info.timestamp);
}

void TimeLineToolsWidget::wheelEvent(QWheelEvent* event) {
    emit signalWheelEvent(event);
}
