/*
 * Sizes, places and paints a tooltip window. layoutText measures the translated texts wrapped at
 * kMaxTextWidth and resizes to sizeHint. place computes the global geometry, the side and the
 * arrow's x. paintEvent draws either the rounded bubble with its arrow or, when
 * Compositing::applyTo reports no blending, a square panel, and then the text. The placement that
 * showNear stores decides where the arrow and the text offset go, so it must be set before
 * painting.
 */
#include "controls/ulo_tool_tip.h"

#include "controls/compositing.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kSpacing = 4;
constexpr int kMaxTextWidth = 240;
constexpr int kRadius = 6;
constexpr int kArrowHalf = 7;

const QColor kPanel(0x25, 0x2A, 0x33);
const QColor kBorder(0x2E, 0x34, 0x40);
const QColor kText(0xE6, 0xE9, 0xEF);
const QColor kSecondary(0x9A, 0xA3, 0xB2);

QFont titleFont(const QFont& base) {
    QFont f(base);
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

QFont contentFont(const QFont& base) {
    QFont f(base);
    f.setPixelSize(12);
    return f;
}

// An empty key is returned as is; translate returns a key without a translation unchanged.
QString translated(const QString& key) {
    if (key.isEmpty()) return key;
    return QCoreApplication::translate("ULOToolTip", key.toUtf8().constData());
}

QSize wrappedSize(const QFont& font, const QString& text) {
    if (text.isEmpty()) return {};
    const QFontMetrics fm(font);
    // The 10000 pixel height only bounds the layout; the result is the height the wrapped lines
    // need.
    return fm.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft, text).size();
}

}  // namespace

ULOToolTip::ULOToolTip(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("ULOToolTip"));
    bubble_ = Compositing::applyTo(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    layoutText();
}

void ULOToolTip::setTitle(const QString& title) {
    titleKey_ = title;
    layoutText();
}

void ULOToolTip::setContent(const QString& content) {
    contentKey_ = content;
    layoutText();
}

QString ULOToolTip::title() const {
    return translated(titleKey_);
}

QString ULOToolTip::content() const {
    return translated(contentKey_);
}

void ULOToolTip::layoutText() {
    titleSize_ = wrappedSize(titleFont(font()), title());
    contentSize_ = wrappedSize(contentFont(font()), content());
    resize(sizeHint());
    update();
}

QSize ULOToolTip::sizeHint() const {
    const int text_w = std::max(titleSize_.width(), contentSize_.width());
    int text_h = titleSize_.height() + contentSize_.height();
    if (!titleSize_.isEmpty() && !contentSize_.isEmpty()) text_h += kSpacing;
    // The width is at least 2*(6+7)+8 = 34, so the arrow fits between the rounded corners; a 100
    // pixel wide text gives 124.
    const int w = std::max(text_w + 2 * kPadX, 2 * (kRadius + kArrowHalf) + 8);
    // The arrow's height is added once: to one side for the bubble, or split above and below for
    // the square panel.
    return {w, text_h + 2 * kPadY + kArrowHeight};
}

ULOToolTip::Placement ULOToolTip::place(const QSize& bubble, const QRect& target, const QRect& screen) {
    Placement p;
    const int w = bubble.width();
    const int h = bubble.height();
    const int centre = target.x() + target.width() / 2;

    int x = centre - w / 2;
    // Clamping to the right edge first and then the left puts a bubble wider than the screen at
    // the screen's left edge.
    x = std::min(x, screen.x() + screen.width() - w);
    x = std::max(x, screen.x());

    int y = target.y() + target.height() + kGap;
    p.side = Side::Below;
    const bool fits_below = y + h <= screen.y() + screen.height();
    const int y_above = target.y() - kGap - h;
    // If neither side fits, the bubble stays below.
    if (!fits_below && y_above >= screen.y()) {
        y = y_above;
        p.side = Side::Above;
    }
    p.geometry = QRect(x, y, w, h);
    const int lo = kRadius + kArrowHalf;
    // hi is never below lo, so the clamp range stays valid for narrow bubbles. Example: with a
    // bubble pushed to x 0 and the target's centre at 5, arrowX becomes lo = 13.
    const int hi = std::max(lo, w - kRadius - kArrowHalf);
    p.arrowX = std::clamp(centre - x, lo, hi);
    return p;
}

void ULOToolTip::showNear(QWidget* target) {
    if (!target) return;
    const QRect global(target->mapToGlobal(QPoint(0, 0)), target->size());
    QScreen* screen = target->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, the target widened by 2000 on each side bounds the placement.
    const QRect available = screen ? screen->availableGeometry() : global.adjusted(-2000, -2000, 2000, 2000);
    showNear(global, available);
}

void ULOToolTip::showNear(const QRect& target_global, const QRect& screen_available) {
    // Measuring again first makes sure text or font changes reach the size given to place.
    layoutText();
    placement_ = place(sizeHint(), target_global, screen_available);
    setGeometry(placement_.geometry);
    show();
    raise();
    update();
}

void ULOToolTip::showAt(const QPoint& global_pos) {
    QScreen* screen = QGuiApplication::screenAt(global_pos);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // This zero-height target sits kGap above the point, so placing below gives y = (py-4)+0+4 =
    // py. That puts the bubble's top, and so the arrow's tip, at the point, with the centre at px.
    const QRect target(global_pos.x(), global_pos.y() - kGap, 1, 0);
    showNear(target, screen ? screen->availableGeometry() : QRect(global_pos - QPoint(2000, 2000), QSize(4000, 4000)));
}

QRect ULOToolTip::textArea() const {
    // The square panel has no arrow: its room is shared above and below.
    const int top = !bubble_ ? kArrowHeight / 2 : placement_.side == Side::Below ? kArrowHeight : 0;
    return QRect(kPadX, top + kPadY, width() - 2 * kPadX, height() - kArrowHeight - 2 * kPadY);
}

void ULOToolTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!bubble_) {
        // Every pixel painted: nothing is left for a missing compositor to show black.
        p.fillRect(rect(), kPanel);
        p.setPen(kBorder);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        paintText(p);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);

    // The bubble: a rounded panel plus the arrow on the side of the target.
    const bool below = placement_.side == Side::Below;
    // Half-pixel offsets put the 1 pixel border on pixel centres. The body leaves kArrowHeight
    // free on the target's side.
    const QRectF body = QRectF(0.5, below ? kArrowHeight + 0.5 : 0.5, width() - 1.0, height() - kArrowHeight - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath arrow;
    const qreal ax = placement_.arrowX;
    if (below) {
        // The arrow's base overlaps the body by a pixel, so united() yields one outline with no
        // seam across the base.
        arrow.moveTo(ax - kArrowHalf, body.top() + 1);
        arrow.lineTo(ax, 0.5);
        arrow.lineTo(ax + kArrowHalf, body.top() + 1);
    } else {
        arrow.moveTo(ax - kArrowHalf, body.bottom() - 1);
        arrow.lineTo(ax, height() - 0.5);
        arrow.lineTo(ax + kArrowHalf, body.bottom() - 1);
    }
    arrow.closeSubpath();
    path = path.united(arrow);
    p.setPen(QPen(kBorder, 1.0));
    p.setBrush(kPanel);
    p.drawPath(path);
    paintText(p);
}

void ULOToolTip::paintText(QPainter& p) {
    QRect area = textArea();
    if (!titleSize_.isEmpty()) {
        p.setFont(titleFont(font()));
        p.setPen(kText);
        p.drawText(QRect(area.topLeft(), QSize(area.width(), titleSize_.height())), Qt::TextWordWrap | Qt::AlignLeft,
                   title());
        area.setTop(area.top() + titleSize_.height() + kSpacing);
    }
    if (!contentSize_.isEmpty()) {
        p.setFont(contentFont(font()));
        // Content shown alone uses the main text colour; under a title it uses the secondary
        // colour.
        p.setPen(titleSize_.isEmpty() ? kText : kSecondary);
        p.drawText(area, Qt::TextWordWrap | Qt::AlignLeft, content());
    }
}

void ULOToolTip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) {
        const bool shown = isVisible();
        const QPoint anchor_below(geometry().x(), geometry().y());
        layoutText();
        if (shown) {
            // Keep the arrow's tip where it was: the bubble grows away from the target.
            QRect g(anchor_below, sizeHint());
            if (placement_.side == Side::Above) g.moveBottom(placement_.geometry.bottom());
            // The x is kept and arrowX is not recomputed, so the arrow keeps its offset from the
            // left edge.
            placement_.geometry = g;
            setGeometry(g);
        }
    }
    QWidget::changeEvent(event);
}
