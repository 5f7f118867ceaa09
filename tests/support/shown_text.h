#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

// What a reader sees of a text handed to Qt, for tests of texts that must
// show literally. Nothing here loads what the text names.
namespace shown_text {

// A document that never fetches images or style sheets.
class InertDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// A text where Qt guesses the format (tool tips, labels with Qt::AutoText):
// read as rich text when it looks like markup.
inline QString asAutoText(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    InertDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

inline QString ofLabel(const QLabel* label) {
    switch (label->textFormat()) {
        case Qt::PlainText: return label->text();
        case Qt::RichText: {
            InertDocument doc;
            doc.setHtml(label->text());
            return doc.toPlainText();
        }
        default: return asAutoText(label->text());
    }
}

// A button or menu entry text: "&&" shows as "&", a single '&' marks the
// shortcut and does not show.
inline QString withoutMnemonics(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) out += text.at(++i);
            continue;
        }
        out += text.at(i);
    }
    return out;
}

}  // namespace shown_text
