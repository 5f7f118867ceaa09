#include "app/tile/video_solution_combobox.h"

#include <QActionGroup>
#include <QMenu>

VideoSolutionCombobox::VideoSolutionCombobox(QWidget* parent) : QPushButton(parent), menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("quality_cbx_"));
    menu_->setObjectName(QStringLiteral("quality_menu_"));
    auto* group = new QActionGroup(this);
    for (int i = 0; i < 3; ++i) {
        actions_[i] = menu_->addAction(QString());
        actions_[i]->setCheckable(true);
        group->addAction(actions_[i]);
        connect(actions_[i], &QAction::triggered, this, [this, i] {
            if (i == quality_) return;
            setCurrentQuality(i);
            emit currentQualityChanged(i);
        });
    }
    connect(menu_, &QMenu::aboutToShow, this, &VideoSolutionCombobox::beforePopup);
    connect(menu_, &QMenu::aboutToHide, this, &VideoSolutionCombobox::afterPopup);
    connect(this, &QPushButton::clicked, this,
            [this] { menu_->popup(mapToGlobal(QPoint(0, -menu_->sizeHint().height()))); });
    retranslate();
}

void VideoSolutionCombobox::setCurrentQuality(int quality) {
    quality_ = qBound(0, quality, 2);
    actions_[quality_]->setChecked(true);
    setText(actions_[quality_]->text());
}

void VideoSolutionCombobox::retranslate() {
    actions_[Auto]->setText(tr("Auto"));
    actions_[SD]->setText(tr("SD"));
    actions_[HD]->setText(tr("HD"));
    setCurrentQuality(quality_);
}
