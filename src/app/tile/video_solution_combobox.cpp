/*
 * A button that pops up a menu of three quality choices, of which only one can be checked. A
 * choice updates the check mark and the button's text, and emits currentQualityChanged only when
 * it differs from the current quality. The actions are stored at the index that toInt gives for
 * each quality.
 */
#include "app/tile/video_solution_combobox.h"

#include <QActionGroup>
#include <QMenu>

VideoSolutionCombobox::VideoSolutionCombobox(QWidget* parent) : QPushButton(parent), menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("quality_cbx_"));
    menu_->setObjectName(QStringLiteral("quality_menu_"));
    auto* group = new QActionGroup(this);
    // Index i is the action for videoQualityFromInt(i); the same index is read back through toInt.
    for (int i = 0; i < 3; ++i) {
        actions_[i] = menu_->addAction(QString());
        actions_[i]->setCheckable(true);
        group->addAction(actions_[i]);
        connect(actions_[i], &QAction::triggered, this, [this, q = videoQualityFromInt(i)] {
            // Choosing the current quality again emits nothing.
            if (q == quality_) return;
            setCurrentQuality(q);
            emit currentQualityChanged(q);
        });
    }
    connect(menu_, &QMenu::aboutToShow, this, &VideoSolutionCombobox::beforePopup);
    connect(menu_, &QMenu::aboutToHide, this, &VideoSolutionCombobox::afterPopup);
    connect(this, &QPushButton::clicked, this,
            [this] { menu_->popup(mapToGlobal(QPoint(0, -menu_->sizeHint().height()))); });
    retranslate();
}

void VideoSolutionCombobox::setCurrentQuality(VideoQuality quality) {
    quality_ = quality;
    // The action group unchecks the other two actions.
    actions_[toInt(quality_)]->setChecked(true);
    setText(actions_[toInt(quality_)]->text());
}

void VideoSolutionCombobox::retranslate() {
    actions_[toInt(VideoQuality::Auto)]->setText(tr("Auto"));
    actions_[toInt(VideoQuality::SD)]->setText(tr("SD"));
    actions_[toInt(VideoQuality::HD)]->setText(tr("HD"));
    // Applying the quality again gives the button its text in the new language.
    setCurrentQuality(quality_);
}
