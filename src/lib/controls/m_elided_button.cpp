#include "controls/m_elided_button.h"

#include "controls/peer_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>

namespace {
const QChar kEllipsis(0x2026);
}

MElidedButton::MElidedButton(QWidget* parent) : QPushButton(parent) {
    // A plain button never gets narrower than its text; this one may.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void MElidedButton::setFullText(const QString& text) {
    full_ = text;
    setToolTip(PeerText::toolTip(text));
    elide();
    updateGeometry();
}

int MElidedButton::chromeWidth() const {
    // As QPushButton measures itself, with the text left out: the picture and
    // its 4-pixel gap, then the style's frame and paddings around them.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    QSize contents(0, fontMetrics().height());
    if (!icon().isNull()) contents = QSize(iconSize().width() + 4, qMax(contents.height(), iconSize().height()));
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this).width();
}

void MElidedButton::elide() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, qMax(0, width() - chromeWidth()));
    const QString escaped = PeerText::buttonText(shown);
    if (escaped != text()) setText(escaped);
}

QSize MElidedButton::minimumSizeHint() const {
    QSize hint = sizeHint();
    hint.setWidth(qMin(hint.width(), chromeWidth() + fontMetrics().horizontalAdvance(kEllipsis)));
    return hint;
}

int MElidedButton::fullTextWidth() const {
    // One pixel over the text's advance: the cut measures the text its own way.
    return chromeWidth() + fontMetrics().horizontalAdvance(full_) + 1;
}

void MElidedButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elide();
}

void MElidedButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}
