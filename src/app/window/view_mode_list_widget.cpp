#include "app/window/view_mode_list_widget.h"

#include <QEvent>
#include <QIcon>

ViewModeListWidget::ViewModeListWidget(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("ViewModeListWidget"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFrameShape(QFrame::NoFrame);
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
    // Room for the bubble's 14-pixel top (with the arrow) and 8-pixel sides.
    setFixedSize(136, 3 * 32 + 14 + 8);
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
