#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// Paging bar of the camera grid: previous / next buttons and "current/count".
// Pages are 1-based; a count of 0 shows "0/0" with both buttons disabled.
class MNavigateBar : public QWidget {
    Q_OBJECT
public:
    explicit MNavigateBar(QWidget* parent = nullptr);

    // Sets the count and the current page without emitting.
    void setPages(int count, int current);
    // Moves to a page (clamped to 1..count) and emits pageNumberChanged when
    // it changed.
    void setCurrentPage(int page);

    int pageCount() const { return count_; }
    int currentPage() const { return current_; }

signals:
    void pageNumberChanged(int page_num);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPushButton* nav_page_up_ = nullptr;
    QPushButton* nav_page_down_ = nullptr;
    QLabel* nav_page_label_ = nullptr;
    int count_ = 0;
    int current_ = 0;
};
