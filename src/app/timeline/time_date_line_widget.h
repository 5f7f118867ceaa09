#pragma once

#include <QDate>
#include <QFrame>
#include <QVector>

class QButtonGroup;
class QMouseEvent;
class VyDateButton;

// The row of recording days plus "Live" (the null date, always last) as
// exclusive checkable buttons, scrolled sideways when it does not fit.
class TimeDateLineWidget : public QFrame {
    Q_OBJECT
public:
    explicit TimeDateLineWidget(QWidget* parent = nullptr);

    const QVector<QDate>& dates() const { return dates_; }
    // The date of the checked button (null for "Live" or when none is).
    QDate currentDate() const;
    int scrollOffset() const { return offset_; }
    // The width all buttons take side by side.
    int totalButtonsWidth() const;
    QList<VyDateButton*> buttons() const;

signals:
    void dateChanged(QDate date);

public slots:
    void updateDates(QVector<QDate> vec_date);
    void updateCurrentTimestamp(int timestamp, bool is_playback);
    void goLeft();
    void goRight();
    void onToggled(int id, bool checked);
    void onBtnMousePressd(QMouseEvent* event);
    void onBtnMouseMoved(QMouseEvent* event);
    void updateBtns();
    void updateBtnsPos();
    void updateWidth();
    void ensureVisbile();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void checkIndex(int index);
    int scrollStep() const;
    void retranslate();

    QVector<QDate> dates_;
    QDate current_date_;
    QButtonGroup* group_;
    int offset_ = 0;
    int press_x_ = 0;
    int press_offset_ = 0;
    bool updating_ = false;
};
