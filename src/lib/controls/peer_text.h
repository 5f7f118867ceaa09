#pragma once

#include <QString>

// Texts chosen by other parties (the names of cameras, rooms and accounts,
// countries, the update service's answers) are shown as the characters they
// are: never read as markup, entities or shortcut marks. Labels that show them
// use Qt::PlainText; these helpers cover the places without such a switch.
namespace PeerText {

// A tool tip that shows the text literally. Qt renders a tool tip as rich
// text when it looks like markup (and then loads the pictures it names), so
// the text is escaped and wrapped in a paragraph that keeps its spaces and
// line breaks. Empty for an empty text (no tip).
QString toolTip(const QString& text);

// A button or menu entry text: a single '&' would mark a shortcut and vanish.
QString buttonText(const QString& text);

}  // namespace PeerText
