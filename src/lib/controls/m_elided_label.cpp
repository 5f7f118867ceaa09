/*
 * Keeps the full text apart from the shown text and re-cuts it with an ellipsis whenever the
 * width, font or style changes. The width left for text is the widget width less chromeWidth().
 * sizeHint and minimumSizeHint add the same chrome to a rounded-up advance, so the label never
 * asks for less than the whole text needs.
 */
#include "controls/m_elided_label.h"

#include "controls/peer_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QtMath>

namespace {
const QChar kEllipsis(0x2026);
}

MElidedLabel::MElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void MElidedLabel::setFullText(const QString& text) {
    full_ = text;
    setToolTip(PeerText::toolTip(text));
    elide();
    updateGeometry();
}

int MElidedLabel::chromeWidth() const {
    // The width minus the contents width is the frame, and margin() counts on both sides. A
    // negative indent with a frame stands for QLabel's own indent of half an 'x', which is matched
    // here.
    int chrome = width() - contentsRect().width() + 2 * margin();
    if (indent() > 0)
        chrome += indent();
    else if (indent() < 0 && frameWidth() > 0)
        chrome += fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    return chrome;
}

void MElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, qMax(0, width() - chromeWidth()));
    // Compares before setting, so an unchanged cut causes no relayout.
    if (shown != text()) QLabel::setText(shown);
}

QSize MElidedLabel::sizeHint() const {
    // Measured the way the text is cut (fractional advances rounded up), so
    // that a label given its size hint shows the whole text.
    return {chromeWidth() + textWidth(full_), QLabel::sizeHint().height()};
}

QSize MElidedLabel::minimumSizeHint() const {
    // An empty text asks for no width at all.
    if (full_.isEmpty()) return {0, QLabel::minimumSizeHint().height()};
    return {qMin(sizeHint().width(), chromeWidth() + textWidth(QString(kEllipsis))),
            QLabel::minimumSizeHint().height()};
}

int MElidedLabel::textWidth(const QString& text) const {
    // The fractional advance is rounded up, plus one pixel of slack; e.g. an advance of 40.2 gives
    // 42.
    return qCeil(QFontMetricsF(font()).horizontalAdvance(text)) + 1;
}

void MElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}
