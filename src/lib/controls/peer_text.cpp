/*
 * Escapes texts chosen by others. Tool tips are HTML-escaped inside a pre-wrap paragraph, and
 * button texts get '&' doubled, so "R&D" shows as written rather than as "RD" with a shortcut.
 */
#include "controls/peer_text.h"

namespace PeerText {

QString toolTip(const QString& text) {
    if (text.isEmpty()) return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString buttonText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace PeerText
