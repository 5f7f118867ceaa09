#pragma once

#include <QPushButton>
#include <QString>

// A push button (picture and text) for a text of any length, such as a name
// another party chose: the text shows as much as fits beside the picture and
// ends in "…" where it cuts, again on every resize, and the whole text is the
// tool tip. '&' shows as itself, never as a shortcut mark.
//
// Its minimum width is the picture and the "…", so a narrow bar shrinks the
// text instead of cutting it at the edge.
class MElidedButton : public QPushButton {
    Q_OBJECT
public:
    explicit MElidedButton(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }

    QSize minimumSizeHint() const override;
    // The width that shows the whole text, uncut.
    int fullTextWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    // The button's width without any text: frame, paddings and picture.
    int chromeWidth() const;

    QString full_;
};
