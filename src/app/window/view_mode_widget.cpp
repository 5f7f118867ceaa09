/*
 * A push button that opens a ViewModeListWidget pop-up just below itself and turns clicks in that
 * list into signals. A grid-shape entry becomes the current index and emits currentIndexChanged,
 * while the save entry and the saved-layout entries emit their own requests and leave the index
 * alone. A right-click on a saved layout offers rename and delete. The button's text follows the
 * current entry's text, or a placeholder while nothing is chosen.
 */
#include "app/window/view_mode_widget.h"

#include "app/window/view_mode_list_widget.h"

#include <QEvent>
#include <QMenu>

ViewModeWidget::ViewModeWidget(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("page_mode_cbx_"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
    setMinimumWidth(96);
    list_ = new ViewModeListWidget(this);
    list_->hide();
    connect(this, &QPushButton::clicked, this, &ViewModeWidget::showPopup);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // itemAt gives null over empty space, and only saved-layout entries carry a name, so a
    // right-click on a shape, on the save entry or on nothing opens no menu.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QString name = ViewModeListWidget::layoutName(list_->itemAt(at));
        if (name.isEmpty()) return;
        QMenu menu(list_);
        QAction* rename = menu.addAction(tr("Rename\u2026"));
        QAction* remove = menu.addAction(tr("Delete"));
        QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
        if (!chosen) return;
        list_->hide();
        if (chosen == rename) emit renameLayoutRequested(name);
        if (chosen == remove) emit deleteLayoutRequested(name);
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row is read before the list hides, while the item is still in hand.
        const int i = list_->row(item);
        list_->hide();
        if (ViewModeListWidget::isSaveEntry(item)) {
            emit saveLayoutRequested();
            return;
        }
        const QString name = ViewModeListWidget::layoutName(item);
        if (!name.isEmpty()) {
            emit layoutChosen(name);
            return;
        }
        // Clicking the entry that is already current emits nothing.
        if (i == index_) return;
        setCurrentIndex(i);
        emit currentIndexChanged(i);
    });
    refreshText();
}

void ViewModeWidget::setCurrentIndex(int index) {
    // A negative index or one past the last row becomes -1, for example 40 on a list of ten rows.
    index_ = (index >= 0 && index < list_->count()) ? index : -1;
    list_->setCurrentRow(index_);
    // With nothing chosen, the selection is cleared as well, so no row is left highlighted.
    if (index_ < 0) list_->clearSelection();
    refreshText();
}

void ViewModeWidget::refreshText() {
    setText(index_ < 0 ? tr("View Mode") : list_->item(index_)->text());
}

void ViewModeWidget::showPopup() {
    // The list is centred under the button in screen coordinates. For example, a 96-pixel button
    // and the 136-pixel list give x = (96 - 136) / 2 = -20, so the list overhangs by 20 pixels on
    // each side.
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
