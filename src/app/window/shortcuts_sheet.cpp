/*
 * Shows the keyboard's shortcuts as a two-column grid, key caps on the left and descriptions on
 * the right, inside a SheetDialog. lines() folds GridKeyboard::keys() once into a cached list of
 * Line values. The constructor builds one description label per Line in that order, and
 * retranslate later indexes lines() by the same position, so texts_ and lines() must stay
 * parallel. shownTexts and shownKeys read back what the labels display.
 */
#include "app/window/shortcuts_sheet.h"

#include "app/window/grid_keyboard.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Only marked for translation here. retranslate passes it through tr(), so the title follows the
// language at each change.
const char* const kTitle = QT_TRANSLATE_NOOP("ShortcutsSheet", "Keyboard shortcuts");

}  // namespace

const QList<ShortcutsSheet::Line>& ShortcutsSheet::lines() {
    // Built by the lambda on the first call and shared by every sheet after that.
    static const QList<Line> all = [] {
        QList<Line> made;
        for (const GridKeyboard::Key& k : GridKeyboard::keys()) {
            // A table entry with no key becomes a heading line holding only its label.
            if (!k.key) {
                made.append(Line{QStringList(), k.label});
                continue;
            }
            // Rows with the same text make one line, rows with the same cap
            // one cap.
            if (made.isEmpty() || made.last().keys.isEmpty() || qstrcmp(made.last().text, k.label) != 0)
                made.append(Line{QStringList(), k.label});
            // Only adjacent rows merge, since the check looks at the last line alone. qstrcmp
            // compares the texts' contents, so equal labels held in separate strings still merge.
            // Caps are read as UTF-8.
            const QString cap = QString::fromUtf8(k.cap);
            if (!made.last().keys.contains(cap)) made.last().keys << cap;
        }
        return made;
    }();
    return all;
}

ShortcutsSheet::ShortcutsSheet(QWidget* parent)
    : SheetDialog(QStringLiteral("ShortcutsSheet"), QStringLiteral("shortcuts_window_"), parent) {
    QFrame* window = frame();
    QVBoxLayout* layout = addHead(QStringLiteral("shortcuts_"), &head_, &close_btn_);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(4, 4, 12, 4);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    // row counts grid rows, and it runs ahead of the Line index because each heading after the
    // first adds a spacer row.
    int row = 0;
    for (const Line& l : lines()) {
        auto* text = new QLabel(window);
        text->setTextFormat(Qt::PlainText);
        // texts_ and caps_ gain one entry per Line, heading or not, so index i in both matches
        // lines().at(i). Headings get an empty caps list.
        texts_ << text;
        caps_.append(QList<QLabel*>());
        if (l.keys.isEmpty()) {
            text->setObjectName(QStringLiteral("shortcuts_group_"));
            if (row > 0) grid->setRowMinimumHeight(row++, 6);
            // Headings span both columns.
            grid->addWidget(text, row++, 0, 1, 2);
            continue;
        }
        text->setObjectName(QStringLiteral("shortcuts_text_"));
        auto* caps = new QHBoxLayout();
        caps->setSpacing(4);
        for (const QString& key : l.keys) {
            auto* cap = new QLabel(key, window);
            cap->setObjectName(QStringLiteral("shortcuts_key_"));
            cap->setTextFormat(Qt::PlainText);
            cap->setAlignment(Qt::AlignCenter);
            caps->addWidget(cap);
            caps_.last() << cap;
        }
        // The stretch packs the caps against the left of column 0.
        caps->addStretch(1);
        grid->addLayout(caps, row, 0);
        grid->addWidget(text, row++, 1);
    }
    // Column 1, the descriptions, takes any extra width.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    ok_btn_ = new QPushButton(window);
    ok_btn_->setObjectName(QStringLiteral("shortcuts_ok_btn_"));
    ok_btn_->setDefault(true);
    buttons->addWidget(ok_btn_);
    layout->addLayout(buttons);

    // Both buttons only accept, so nothing depends on which one closed the sheet.
    connect(close_btn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(ok_btn_, &QPushButton::clicked, this, &QDialog::accept);
    // Run once here, because changeEvent only sets the texts on later language changes.
    retranslate();
}

QStringList ShortcutsSheet::shownTexts() const {
    QStringList texts;
    for (const QLabel* l : texts_) texts << l->text();
    return texts;
}

QList<QStringList> ShortcutsSheet::shownKeys() const {
    QList<QStringList> keys;
    for (const QList<QLabel*>& line : caps_) {
        keys.append(QStringList());
        for (const QLabel* cap : line) keys.last() << cap->text();
    }
    return keys;
}

void ShortcutsSheet::retranslate() {
    head_->setText(tr(kTitle));
    close_btn_->setToolTip(tr("Close"));
    ok_btn_->setText(tr("OK"));
    // The key caps are never retranslated. Only headings and descriptions follow the language, and
    // each is found by its position in lines().
    for (int i = 0; i < texts_.size(); ++i) texts_.at(i)->setText(tr(lines().at(i).text));
}
