#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The client's own modal question box: a framed window with a header, a body
// text and OK / Cancel, drawn in the program's look rather than the desktop's.
class MMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit MMessageBox(QWidget* parent = nullptr);

    // Shows the box and waits in a local event loop; 1 for OK, 0 otherwise
    // (Cancel, the close button, Escape).
    int exec(const QString& text, const QString& title);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void retranslate();

    QFrame* msg_shadow_window_ = nullptr;
    QFrame* msg_window_ = nullptr;
    QPushButton* msg_close_btn_ = nullptr;
    QLabel* msg_head_ = nullptr;
    QLabel* msg_body_ = nullptr;
    QPushButton* msg_ok_btn_ = nullptr;
    QPushButton* msg_cancel_btn_ = nullptr;
    QPoint dragOffset_;
};
