#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A dialog in the program's look (that of the message box): no system
// frame; a framed box, rounded with a drop shadow where a compositor blends
// the margin around it, square otherwise; centred on its parent's window
// when shown, dragged by its body, and translated again when the language
// changes. Subclasses build their content inside frame().
class SheetDialog : public QDialog {
    Q_OBJECT
protected:
    // objectName: the dialog's; frameName: the framed box's, which the
    // style sheets address.
    SheetDialog(const QString& objectName, const QString& frameName, QWidget* parent);

    QFrame* frame() const { return frame_; }
    // The frame's layout, begun with the head row (title and close button)
    // and the line under it, named prefix + "head_", "close_btn_" and
    // "hort_line" for the style sheets.
    QVBoxLayout* addHead(const QString& prefix, QLabel** head, QPushButton** close);
    // The framed box's own style sheet rules; the square box's corners are
    // added where there is no compositor.
    void setFrameRules(const QString& rules);
    // Sets every visible text in the language shown.
    virtual void retranslate() = 0;

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QFrame* frame_ = nullptr;
    bool translucent_ = false;
    QPoint dragOffset_;
};
