#pragma once

#include <QLabel>
#include <QString>

// A one-line label for a text of any length, such as a name another party
// chose: it shows as much as fits and ends in "…" where it cuts, again on
// every resize, and keeps the whole text in its tool tip. The text is plain,
// never read as markup.
//
// Its size hint is the whole text; its minimum only the "…", so a layout
// shrinks it before the fixed texts beside it.
class MElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit MElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    // The label's width beyond its text (margins, indent, frame).
    int chromeWidth() const;
    int textWidth(const QString& text) const;

    QString full_;
};
