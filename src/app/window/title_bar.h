#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The frameless window's title bar: icon, title, a custom area the main
// window fills (user, view mode), and the minimise / restore / maximise /
// close buttons. Dragging it moves the window; a double click toggles
// maximised and normal.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* window);

    // The strip between the title and the window buttons.
    QWidget* customArea() const { return custom_area_; }
    // Shows restore or maximise to match the window state.
    void syncMaximised();

signals:
    void minButtonClicked();
    void restoreButtonClicked();
    void maxButtonClicked();
    void closeButtonClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void toggleMaximised();

    QWidget* window_ = nullptr;
    QLabel* app_icon_ = nullptr;
    QLabel* app_title_ = nullptr;
    QWidget* custom_area_ = nullptr;
    QWidget* vert_line_ = nullptr;
    QPushButton* min_btn_ = nullptr;
    QPushButton* restore_btn_ = nullptr;
    QPushButton* max_btn_ = nullptr;
    QPushButton* close_btn_ = nullptr;
    QPoint pressOffset_;
    bool dragging_ = false;
};
