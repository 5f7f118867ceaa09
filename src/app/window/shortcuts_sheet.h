#pragma once

#include "app/window/sheet_dialog.h"

#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;

// The sheet of the camera page's keys, opened by F1 and from the user menu:
// a framed window in the program's look (that of the message box) with the
// keys and what they do, in the language on screen. It is shown without a
// nested event loop and closes with its button or Escape.
class ShortcutsSheet : public SheetDialog {
    Q_OBJECT
public:
    // One line: the keys as printed on the keyboard and what they do
    // (translated in the ShortcutsSheet context); a line without keys heads
    // a group. Made from the keyboard's table (GridKeyboard::keys()).
    struct Line {
        QStringList keys;
        const char* text;
    };
    static const QList<Line>& lines();

    explicit ShortcutsSheet(QWidget* parent = nullptr);

    // The translated descriptions as shown, in order (headings included).
    QStringList shownTexts() const;
    // The keys as shown on each line, in the same order (none on headings).
    QList<QStringList> shownKeys() const;

private:
    void retranslate() override;

    QLabel* head_ = nullptr;
    QPushButton* close_btn_ = nullptr;
    QPushButton* ok_btn_ = nullptr;
    QList<QLabel*> texts_;
    QList<QList<QLabel*>> caps_;
};
