/*
 * Shows one exclusive checkable button per recording day plus a trailing Live button, and scrolls
 * them sideways by a pixel offset. updateDates rebuilds the buttons through updateBtns only when
 * the list changes. updateBtnsPos lays them out from offset_, which every scroll path (arrows,
 * drag, ensureVisbile) changes before letting updateBtnsPos clamp it. A click emits dateChanged,
 * while updateCurrentTimestamp checks the day of the frame shown without emitting it.
 * current_date_ outlives a rebuild, so the same day is checked again when it is still listed.
 */
#include "app/timeline/time_date_line_widget.h"

#include "app/timeline/vy_date_button.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QEvent>
#include <QMouseEvent>

TimeDateLineWidget::TimeDateLineWidget(QWidget* parent) : QFrame(parent), group_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("TimeDateLineWidget"));
    setMinimumHeight(24);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    group_->setExclusive(true);
    // A click is the user's choice, also on the day already checked (to go
    // back to its start, or to Live again); checks that follow the frames
    // shown are not.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { onToggled(id, true); });
    // Starts with the Live button alone, so the row always has at least one button.
    updateDates({});
}

QDate TimeDateLineWidget::currentDate() const {
    return current_date_;
}

QList<VyDateButton*> TimeDateLineWidget::buttons() const {
    QList<VyDateButton*> out;
    for (QAbstractButton* b : group_->buttons()) out.append(static_cast<VyDateButton*>(b));
    // Sorted by group id, which is the index into dates_, so the layout and callers walk the
    // buttons in date order with Live last.
    std::sort(out.begin(), out.end(),
              [this](VyDateButton* a, VyDateButton* b) { return group_->id(a) < group_->id(b); });
    return out;
}

int TimeDateLineWidget::totalButtonsWidth() const {
    int total = 0;
    for (QAbstractButton* b : group_->buttons()) total += b->width();
    return total;
}

void TimeDateLineWidget::updateDates(QVector<QDate> vec_date) {
    // Live is the null date appended at the end. Comparing after the append lets an unchanged list
    // skip the rebuild, unless no buttons exist yet.
    vec_date.append(QDate());
    if (vec_date == dates_ && !group_->buttons().isEmpty()) return;
    dates_ = std::move(vec_date);
    updateBtns();
}

void TimeDateLineWidget::updateBtns() {
    // Old buttons leave the group at once so the new ones can take ids 0 to n-1. They are hidden
    // now and deleted later by the event loop.
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        b->hide();
        b->deleteLater();
    }
    for (int i = 0; i < dates_.size(); ++i) {
        auto* btn = new VyDateButton(dates_[i], this);
        // Before the first layout, height() can be below the minimum, so the larger value is used.
        // updateBtnsPos sets the real height later.
        btn->setFixedHeight(qMax(height(), minimumHeight()));
        group_->addButton(btn, i);
        connect(btn, &VyDateButton::mousePressed, this, &TimeDateLineWidget::onBtnMousePressd);
        connect(btn, &VyDateButton::mouseMoved, this, &TimeDateLineWidget::onBtnMouseMoved);
        btn->show();
    }
    retranslate();
    // The day chosen before is checked again if it is still listed, without emitting dateChanged.
    // Otherwise no button stays checked.
    const int current = dates_.indexOf(current_date_);
    if (current >= 0) checkIndex(current);
    updateWidth();
}

void TimeDateLineWidget::retranslate() {
    for (VyDateButton* btn : buttons()) {
        const QDate d = btn->date();
        // The leading space keeps the text clear of the button's rounded edge.
        btn->setText(d.isNull() ? QStringLiteral(" ") + tr("Live") + QStringLiteral(" ")
                                : QStringLiteral(" ") + d.toString(QStringLiteral("MM/dd")));
        btn->setFixedWidth(btn->sizeHint().width() + 8);
    }
}

void TimeDateLineWidget::updateBtnsPos() {
    const int total = totalButtonsWidth();
    // offset_ is never positive. When the buttons are wider than the row, it never lets a gap open
    // at the right: width 200 and total 500 allow offsets from -300 to 0. When everything fits, it
    // is 0.
    if (offset_ > 0) offset_ = 0;
    if (total <= width())
        offset_ = 0;
    else if (offset_ + total < width())
        offset_ = width() - total;
    int x = offset_;
    for (VyDateButton* btn : buttons()) {
        btn->move(x, 0);
        btn->setFixedHeight(height());
        x += btn->width();
    }
}

void TimeDateLineWidget::updateWidth() {
    // The line is never wider than its buttons; the parent's layout gives it
    // the room there is up to that.
    setMaximumWidth(qMax(1, totalButtonsWidth()));
    updateGeometry();
    ensureVisbile();
}

void TimeDateLineWidget::ensureVisbile() {
    QAbstractButton* checked = group_->checkedButton();
    if (checked && totalButtonsWidth() > width()) {
        // bx is the checked button's left edge measured from the first button. The offset moves
        // just enough to bring its right edge, then its left edge, into view; the left edge wins
        // when the button is wider than the row.
        int bx = 0;
        for (VyDateButton* btn : buttons()) {
            if (btn == checked) break;
            bx += btn->width();
        }
        if (offset_ + bx + checked->width() > width()) offset_ = width() - (bx + checked->width());
        if (offset_ + bx < 0) offset_ = -bx;
    }
    updateBtnsPos();
}

void TimeDateLineWidget::checkIndex(int index) {
    QAbstractButton* btn = group_->button(index);
    if (!btn || btn->isChecked()) return;
    // Following the frames shown is not a choice of the user: no dateChanged.
    updating_ = true;
    btn->setChecked(true);
    updating_ = false;
}

void TimeDateLineWidget::updateCurrentTimestamp(int timestamp, bool is_playback) {
    if (dates_.isEmpty()) return;
    int index = dates_.size() - 1;  // "Live"
    if (is_playback) {
        const QDate d = QDateTime::fromSecsSinceEpoch(timestamp).date();
        // The same day is already checked, so a stream of frames from one day changes nothing.
        if (d == current_date_ && group_->checkedButton()) return;
        index = dates_.indexOf(d);
        // A day missing from the list leaves the current check as it is.
        if (index < 0) return;
    }
    if (group_->checkedId() == index) return;
    current_date_ = dates_[index];
    checkIndex(index);
    ensureVisbile();
}

void TimeDateLineWidget::onToggled(int id, bool checked) {
    // updating_ keeps checks made by checkIndex from counting as a choice, and ids outside dates_
    // are ignored.
    if (!checked || updating_ || id < 0 || id >= dates_.size()) return;
    current_date_ = dates_[id];
    ensureVisbile();
    emit dateChanged(current_date_);
}

int TimeDateLineWidget::scrollStep() const {
    int widest = 0;
    for (QAbstractButton* b : group_->buttons()) widest = qMax(widest, b->width());
    // One step is at least the widest button or half the row, whichever is more. goLeft raises
    // offset_ to show earlier days, and updateBtnsPos clamps both directions.
    return qMax(widest, width() / 2);
}

void TimeDateLineWidget::goLeft() {
    offset_ += scrollStep();
    updateBtnsPos();
}

void TimeDateLineWidget::goRight() {
    offset_ -= scrollStep();
    updateBtnsPos();
}

void TimeDateLineWidget::onBtnMousePressd(QMouseEvent* event) {
    press_x_ = event->globalPos().x();
    press_offset_ = offset_;
}

void TimeDateLineWidget::onBtnMouseMoved(QMouseEvent* event) {
    const int dx = event->globalPos().x() - press_x_;
    // Small movements stay clicks. Past the drag distance, the button is marked dragged and the
    // row follows the pointer, starting from the offset held at the press.
    if (qAbs(dx) < QApplication::startDragDistance()) return;
    if (auto* btn = qobject_cast<VyDateButton*>(sender())) btn->setDragged(true);
    offset_ = press_offset_ + dx;
    updateBtnsPos();
}

void TimeDateLineWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // A new width can push the checked button out of view or the offset past its limits.
    ensureVisbile();
}

void TimeDateLineWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // New texts change the button widths, so the buttons and the row's maximum width are sized
        // again.
        retranslate();
        updateWidth();
    }
    QFrame::changeEvent(event);
}
