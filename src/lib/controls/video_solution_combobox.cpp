/*
 * A push button opens a menu of three checkable, exclusive actions, each carrying a Quality value
 * in its data. Choosing a different action updates the check and the button text, then emits
 * currentQualityChanged. setCurrentQuality, used at construction and after retranslation, does the
 * same without the signal.
 */
#include "controls/video_solution_combobox.h"

#include <QActionGroup>
#include <QEvent>
#include <QFile>
#include <QMenu>

VideoSolutionCombobox::VideoSolutionCombobox(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("VideoSolutionCombobox"));
    QFile css(QStringLiteral(":/css/VideoQualitySwitcher.ULO.css"));
    // If the stylesheet resource cannot be opened, the button keeps its default style.
    if (css.open(QIODevice::ReadOnly)) setStyleSheet(QString::fromUtf8(css.readAll()));

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("VideoSolutionMenu"));
    auto* group = new QActionGroup(menu_);
    auto_ = menu_->addAction(QString());
    sd_ = menu_->addAction(QString());
    hd_ = menu_->addAction(QString());
    const QList<QPair<QAction*, int>> items = {{auto_, Auto}, {sd_, SD}, {hd_, HD}};
    for (const auto& item : items) {
        item.first->setCheckable(true);
        item.first->setData(item.second);
        group->addAction(item.first);
        connect(item.first, &QAction::triggered, this, [this, q = item.second] {
            // Picking the quality that is already current emits nothing.
            if (q == quality_) return;
            setCurrentQuality(q);
            emit currentQualityChanged(q);
        });
    }
    connect(this, &QPushButton::clicked, this, &VideoSolutionCombobox::popup);
    retranslate();
    setCurrentQuality(HD);
}

void VideoSolutionCombobox::setCurrentQuality(int quality) {
    quality_ = quality;
    for (QAction* a : {auto_, sd_, hd_}) {
        a->setChecked(a->data().toInt() == quality);
        if (a->isChecked()) setText(a->text());
    }
}

void VideoSolutionCombobox::popup() {
    emit beforePopup();
    // The menu's top is moved up by its hinted height so it opens above the button. exec blocks,
    // so afterPopup is emitted once the menu has closed.
    menu_->exec(mapToGlobal(QPoint(0, -menu_->sizeHint().height())));
    emit afterPopup();
}

void VideoSolutionCombobox::retranslate() {
    auto_->setText(tr("Auto"));
    sd_->setText(tr("SD"));
    hd_->setText(tr("HD"));
    // Applying the current quality again puts the new translation into the button text.
    setCurrentQuality(quality_);
}

void VideoSolutionCombobox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QPushButton::changeEvent(event);
}
