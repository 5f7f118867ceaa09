#include "app/window/view_mode_widget.h"

#include "app/window/view_mode_list_widget.h"

#include <QEvent>

ViewModeWidget::ViewModeWidget(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("page_mode_cbx_"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
    setMinimumWidth(96);
    list_ = new ViewModeListWidget(this);
    list_->hide();
    connect(this, &QPushButton::clicked, this, &ViewModeWidget::showPopup);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int i = list_->row(item);
        list_->hide();
        if (i == index_) return;
        setCurrentIndex(i);
        emit currentIndexChanged(i);
    });
    refreshText();
}

void ViewModeWidget::setCurrentIndex(int index) {
    index_ = (index >= 0 && index < list_->count()) ? index : -1;
    list_->setCurrentRow(index_);
    if (index_ < 0) list_->clearSelection();
    refreshText();
}

void ViewModeWidget::refreshText() {
    setText(index_ < 0 ? tr("View Mode") : list_->item(index_)->text());
}

void ViewModeWidget::showPopup() {
    list_->move(mapToGlobal(QPoint((width() - list_->width()) / 2, height())));
    list_->show();
    list_->setFocus();
}

void ViewModeWidget::changeEvent(QEvent* event) {
    // The list retranslates itself on the same event; read its texts after.
    if (event->type() == QEvent::LanguageChange)
        QMetaObject::invokeMethod(
            this, [this] { refreshText(); }, Qt::QueuedConnection);
    QPushButton::changeEvent(event);
}
