#pragma once

#include <QDate>
#include <QPushButton>

class QMouseEvent;

// One day of the date line ("btnDate"); a null date stands for "Live".
// Presses and moves are handed to the date line so that the row of buttons
// can be dragged sideways; a press that turned into a drag does not toggle.
class VyDateButton : public QPushButton {
    Q_OBJECT
public:
    explicit VyDateButton(const QDate& date, QWidget* parent = nullptr);

    QDate date() const { return date_; }
    // Set by the date line when the pointer travelled far enough to scroll.
    void setDragged(bool dragged) { dragged_ = dragged; }

signals:
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QDate date_;
    bool dragged_ = false;
};
