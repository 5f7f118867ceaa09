#include "app/window/view_mode_list_widget.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

ViewModeListWidget::ViewModeListWidget(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("ViewModeListWidget"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(
        QStringLiteral("QListWidget#ViewModeListWidget { background: transparent; color: #E6E9EF; font-size: 13px;"
                       " padding: 10px 4px 4px 4px; outline: none; }"
                       "QListWidget#ViewModeListWidget::item { height: 28px; padding-left: 10px; border-radius: 4px; }"
                       "QListWidget#ViewModeListWidget::item:hover { background: #2E3440; }"
                       "QListWidget#ViewModeListWidget::item:selected { background: #2F80ED; color: #E6E9EF; }"));
    for (const char* name : {"grid_mode_1_", "grid_mode_4_", "grid_mode_9_"}) {
        auto* item = new QListWidgetItem(this);
        item->setData(Qt::UserRole, QLatin1String(name));
    }
    setFixedSize(120, 3 * 28 + 20);
    retranslate();
}

void ViewModeListWidget::retranslate() {
    item(0)->setText(tr("1Window"));
    item(1)->setText(tr("4Windows"));
    item(2)->setText(tr("9Windows"));
}

void ViewModeListWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QListWidget::changeEvent(event);
}

// The tool-tip background picture when it exists, else a rounded panel with a
// small arrow pointing at the selector.
void ViewModeListWidget::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap bg(QStringLiteral(":/res/imgs/tooltip_bg.png"));
    if (!bg.isNull()) {
        p.drawPixmap(viewport()->rect(), bg);
    } else {
        p.setPen(QColor(0x2E, 0x34, 0x40));
        p.setBrush(QColor(0x25, 0x2A, 0x33));
        QPainterPath path;
        path.addRoundedRect(QRectF(0.5, 6.5, width() - 1, height() - 7), 6, 6);
        const qreal cx = width() / 2.0;
        QPolygonF arrow;
        arrow << QPointF(cx - 6, 7) << QPointF(cx, 1) << QPointF(cx + 6, 7);
        path.addPolygon(arrow);
        p.drawPath(path.simplified());
    }
    p.end();
    QListWidget::paintEvent(event);
}
