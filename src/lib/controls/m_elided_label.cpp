#include "controls/m_elided_label.h"

#include "controls/peer_text.h"

#include <QEvent>
#include <QFontMetrics>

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
    int chrome = width() - contentsRect().width() + 2 * margin();
    if (indent() > 0)
        chrome += indent();
    else if (indent() < 0 && frameWidth() > 0)
        chrome += fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    return chrome;
}

void MElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, qMax(0, width() - chromeWidth()));
    if (shown != text()) QLabel::setText(shown);
}

QSize MElidedLabel::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    const QFontMetrics fm = fontMetrics();
    hint.setWidth(hint.width() - fm.horizontalAdvance(text()) + fm.horizontalAdvance(full_));
    return hint;
}

QSize MElidedLabel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    const QFontMetrics fm = fontMetrics();
    const int least = QLabel::sizeHint().width() - fm.horizontalAdvance(text()) + fm.horizontalAdvance(kEllipsis);
    hint.setWidth(full_.isEmpty() ? 0 : qMin(hint.width(), least));
    return hint;
}

void MElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}
