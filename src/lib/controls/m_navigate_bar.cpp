/*
 * Keeps a page count and a 1-based current page and shows them as "current/count" between two
 * arrow buttons. Each arrow is enabled only while there is a page in its direction. The arrows
 * step through setCurrentPage, which clamps and emits, whereas setPages sets both values without
 * emitting. refresh() redraws the label, buttons and tool tips, also on a language change.
 */
#include "controls/m_navigate_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

MNavigateBar::MNavigateBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MNavigateBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    nav_page_up_ = new QPushButton(this);
    nav_page_up_->setIcon(QIcon(QStringLiteral(":/res/imgs/arrow_left.png")));
    nav_page_up_->setObjectName(QStringLiteral("nav_page_up_"));
    nav_page_down_ = new QPushButton(this);
    nav_page_down_->setIcon(QIcon(QStringLiteral(":/res/imgs/arrow_right.png")));
    nav_page_down_->setObjectName(QStringLiteral("nav_page_down_"));
    nav_page_label_ = new QLabel(this);
    nav_page_label_->setObjectName(QStringLiteral("nav_page_label_"));
    nav_page_label_->setAlignment(Qt::AlignCenter);
    nav_page_label_->setMinimumWidth(48);
    for (QPushButton* b : {nav_page_up_, nav_page_down_}) {
        b->setCursor(Qt::PointingHandCursor);
    }
    layout->addWidget(nav_page_up_);
    layout->addWidget(nav_page_label_);
    layout->addWidget(nav_page_down_);
    // A step past an end is clamped back to that end and then ignored as no change; e.g. page 1
    // minus 1 stays 1.
    connect(nav_page_up_, &QPushButton::clicked, this, [this] { setCurrentPage(current_ - 1); });
    connect(nav_page_down_, &QPushButton::clicked, this, [this] { setCurrentPage(current_ + 1); });
    refresh();
}

void MNavigateBar::setPages(int count, int current) {
    count_ = qMax(0, count);
    // A count of 0 forces page 0; otherwise the page is clamped. E.g. count 5 with current 9 gives
    // 5, and with current 0 gives 1.
    current_ = count_ == 0 ? 0 : qBound(1, current, count_);
    refresh();
}

void MNavigateBar::setCurrentPage(int page) {
    // With no pages, clamping to 1..0 would yield page 1 of 0, so nothing moves.
    if (count_ == 0) return;
    page = qBound(1, page, count_);
    if (page == current_) return;
    current_ = page;
    refresh();
    emit pageNumberChanged(current_);
}

void MNavigateBar::refresh() {
    nav_page_label_->setText(QStringLiteral("%1/%2").arg(current_).arg(count_));
    nav_page_up_->setEnabled(current_ > 1);
    // With a count of 3, page 1 disables the back arrow and page 3 the forward one; a count of 0
    // disables both.
    nav_page_down_->setEnabled(current_ < count_);
    // Tool tips are set here, so a language change refreshes them along with the label.
    nav_page_up_->setToolTip(tr("Previous page"));
    nav_page_down_->setToolTip(tr("Next page"));
}

void MNavigateBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}
