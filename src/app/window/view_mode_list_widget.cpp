#include "app/window/view_mode_list_widget.h"

#include "controls/compositing.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>

ViewModeListWidget::ViewModeListWidget(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("ViewModeListWidget"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    bubble_ = Compositing::applyTo(this);
    if (!bubble_) {
        // The bubble picture's transparent corners and arrow would show
        // black: a square panel instead, in the same colours.
        setStyleSheet(
            QStringLiteral("QListWidget#ViewModeListWidget{border-image:none;background:#252A33;"
                           "border:1px solid #2E3440;padding:4px 3px 3px 3px;}"));
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const char* const names[] = {"grid_mode_1_", "grid_mode_4_", "grid_mode_9_"};
    const char* const icons[] = {":/res/imgs/grid_1.png", ":/res/imgs/grid_4.png", ":/res/imgs/grid_9.png"};
    for (int i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(this);
        item->setData(Qt::UserRole, QLatin1String(names[i]));
        item->setIcon(QIcon(QLatin1String(icons[i])));
    }
    setIconSize(QSize(18, 18));
    // Room for the bubble's 14-pixel top (with the arrow) and 8-pixel sides;
    // the square panel has a 1-pixel border and a little padding.
    setFixedSize(136, 3 * 32 + (bubble_ ? 14 + 8 : 2 + 7));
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

// The bubble behind the entries. The style sheet's border picture is not
// drawn around a list, so the panel is painted here in the panel colours.
void ViewModeListWidget::paintEvent(QPaintEvent* event) {
    if (bubble_) {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x2E, 0x34, 0x40));
        p.setBrush(QColor(0x25, 0x2A, 0x33));
        p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    QListWidget::paintEvent(event);
}
