/*
 * Paints the figures of one tile's TileHealth into a small translucent panel over the tile and
 * decides when that panel shows. setPlaying, painted and the page's show, hide and resize events
 * feed the health and call refresh, which rebuilds the lines and the stalled mark, sizes the panel
 * and shows or hides it. While the panel is shown, a repeating timer refreshes the figures every
 * kRefreshMs. A single-shot timer is set for the moment the last picture grows too old, so the
 * stalled mark comes then and not at the next refresh.
 */
#include "app/tile/tile_health_overlay.h"

#include "app/tile/tile_health_switch.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kPadding = 6;
constexpr int kFontPixels = 11;
// Light text on a dark veil reads over bright and dark pictures alike.
const QColor kVeil(0, 0, 0, 175);
const QColor kText(0xE6, 0xE9, 0xEF);
const QColor kDanger(0xE5, 0x48, 0x4D);

// The mark for a figure that is not known yet.
QString dash() {
    return QStringLiteral("\u2014");
}

// Codec::None gives the dash, like any unknown figure.
QString codecText(StreamDetails::Codec codec) {
    switch (codec) {
        case StreamDetails::Codec::H264: return QStringLiteral("H.264");
        case StreamDetails::Codec::H265: return QStringLiteral("H.265");
        case StreamDetails::Codec::None: break;
    }
    return dash();
}

}  // namespace

TileHealthOverlay::TileHealthOverlay(QWidget* page, int top) : QWidget(page), page_(page), top_(top) {
    setObjectName(QStringLiteral("tile_health_overlay_"));
    // Clicks go through to the tile below the panel.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    QFont small = font();
    small.setPixelSize(kFontPixels);
    setFont(small);
    hide();

    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &TileHealthOverlay::refresh);
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, &TileHealthOverlay::onStallTimer);
    connect(&TileHealthSwitch::instance(), &TileHealthSwitch::switched, this, &TileHealthOverlay::refresh);
    // The page's Show, Hide and Resize events drive refresh and the geometry (see eventFilter).
    page_->installEventFilter(this);
}

void TileHealthOverlay::setClock(TileHealth::Clock clock) {
    // A new TileHealth takes the place of the old one, so the rate, stream and reconnects counted
    // so far start again from zero.
    health_ = TileHealth(std::move(clock));
    if (playing_) health_.start();
}

void TileHealthOverlay::setPlaying(bool playing, const StreamDetails& details) {
    // The details are taken on every playing call, even one that changes nothing else, so a new
    // stream shows without a restart.
    if (playing) health_.setStream(details);
    // A repeated call with the same state does not restart the window or the stall count.
    if (playing == playing_) return;
    playing_ = playing;
    if (playing)
        health_.start();
    else
        health_.stop();
    refresh();
}

void TileHealthOverlay::painted(const FrameInfo& info) {
    health_.painted(info);
    // A picture after a stall takes the mark away at once.
    if (!stalled_.isEmpty()) refresh();
    // A running timer is left alone: on timeout, onStallTimer moves it to the new due time, so it
    // is not restarted by every picture.
    if (!stallTimer_.isActive()) armStallTimer();
}

void TileHealthOverlay::armStallTimer() {
    const qint64 due = health_.msUntilStall();
    // A negative due means the tile is not watching, and a hidden panel needs no mark, so no timer
    // runs in either case.
    if (due < 0 || isHidden()) {
        stallTimer_.stop();
        return;
    }
    // Capped at one stall period plus one, which also keeps the value inside int; for example, a
    // due of 1200 sets the timer for 1200 ms.
    stallTimer_.start(int(std::min<qint64>(due, TileHealth::kStallMs + 1)));
}

// Armed for the moment the last picture becomes too old; pictures that came
// meanwhile move that moment on.
void TileHealthOverlay::onStallTimer() {
    if (health_.isStalled())
        refresh();
    else
        armStallTimer();
}

void TileHealthOverlay::refresh() {
    // If any of the three is false, the panel hides, both timers stop and the mark is cleared, so
    // a later show does not start with an old stalled line.
    const bool shown = playing_ && TileHealthSwitch::instance().isOn() && page_->isVisible();
    if (!shown) {
        refreshTimer_.stop();
        stallTimer_.stop();
        stalled_.clear();
        hide();
        return;
    }
    const StreamDetails& stream = health_.stream();
    const qint64 age = health_.frameAgeMs();
    const QSize size = health_.resolution();
    QString mode;
    switch (stream.mode) {
        case ConnectionMode::P2P: mode = tr("P2P"); break;
        case ConnectionMode::Relay: mode = tr("Relay"); break;
        case ConnectionMode::Lan: mode = tr("LAN"); break;
        case ConnectionMode::Unknown: mode = dash(); break;
    }
    const QString gap = QStringLiteral("   ");
    // Three rows. The first is rate and age. The second is bit rate, resolution and codec; bits
    // are divided by 1000 with the rest dropped, so 1234567 bit/s shows as 1234 kbit/s. The third
    // is family, mode and reconnects.
    lines_ = QStringList{
        tr("%1 fps").arg(health_.picturesPerSecond(), 0, 'f', 1) + gap +
            tr("age %1 ms").arg(age < 0 ? dash() : QString::number(age)),
        tr("%1 kbit/s").arg(health_.bitsPerSecond() / 1000) + gap +
            (size.isEmpty() ? dash() : QStringLiteral("%1\u00D7%2").arg(size.width()).arg(size.height())) + gap +
            codecText(stream.codec),
        (stream.family == StreamDetails::Family::Nesk ? QStringLiteral("NESK") : QStringLiteral("TUTK")) + gap + mode +
            gap + tr("reconnects %1").arg(health_.reconnects()),
    };
    // Whole seconds, rounded down: a silence of 3500 ms reads "Stalled 3 s", and the 500 ms
    // refresh keeps the count going.
    stalled_ = health_.isStalled() ? tr("Stalled %1 s").arg(health_.silenceMs() / 1000) : QString();
    // Started only once, so a refresh does not push back the next tick.
    if (!refreshTimer_.isActive()) refreshTimer_.start();
    const bool wasHidden = isHidden();
    updateGeometryInTile();
    // Raised only when it comes up, so the widgets the view raises later stay above it.
    if (wasHidden) {
        show();
        raise();
    }
    // A timer already running is aimed at the right moment; one is set only when the panel comes
    // up or when none runs.
    if (wasHidden || !stallTimer_.isActive()) armStallTimer();
    update();
}

void TileHealthOverlay::updateGeometryInTile() {
    const QFontMetrics fm(font());
    int width = 0;
    for (const QString& line : lines_) width = std::max(width, fm.horizontalAdvance(line));
    // The +4 matches the red band, which reaches 2 pixels past the text on each side.
    if (!stalled_.isEmpty()) width = std::max(width, fm.horizontalAdvance(stalled_) + 4);
    const int rows = lines_.size() + (stalled_.isEmpty() ? 0 : 1);
    // Never wider than the page less its margins, and never below 0 on a very narrow page; lines
    // that do not fit are elided when painted.
    const int maxWidth = std::max(0, page_->width() - 2 * kMargin);
    // A little more than the text: advances are rounded, eliding is not.
    setGeometry(kMargin, top_ + kMargin, std::min(width + 2 * kPadding + 2, maxWidth),
                rows * fm.lineSpacing() + 2 * kPadding);
}

void TileHealthOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is moved in by half a pixel so that the antialiased edge falls on whole pixels
    // inside the widget.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(panel, 4, 4);
    p.fillPath(path, kVeil);
    const QFontMetrics fm(font());
    const int textWidth = width() - 2 * kPadding;
    int y = kPadding;
    if (!stalled_.isEmpty()) {
        // The mark: a red band the eye finds across a wall of tiles.
        p.setPen(QPen(kDanger, 2));
        p.drawPath(path);
        const QRect band(kPadding - 2, y, textWidth + 4, fm.lineSpacing());
        p.fillRect(band, kDanger);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignCenter, QFontMetrics(bold).elidedText(stalled_, Qt::ElideRight, band.width()));
        // The figure lines that follow use the normal font again.
        p.setFont(font());
        y += fm.lineSpacing();
    }
    p.setPen(kText);
    for (const QString& line : lines_) {
        p.drawText(QRect(kPadding, y, textWidth, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(line, Qt::ElideRight, textWidth));
        y += fm.lineSpacing();
    }
}

bool TileHealthOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_) {
        switch (event->type()) {
            case QEvent::Show:
                // A hidden tile is sent no pictures: its silence was not the camera's.
                health_.shownAgain();
                refresh();
                break;
            case QEvent::Hide: refresh(); break;
            case QEvent::Resize:
                // A resize while the panel is hidden is skipped, because the refresh on show sets
                // the geometry again.
                if (!isHidden()) updateGeometryInTile();
                break;
            default: break;
        }
    }
    // Events are only watched, never eaten, so the page still gets each one.
    return QWidget::eventFilter(watched, event);
}

void TileHealthOverlay::changeEvent(QEvent* event) {
    // refresh runs tr() again for the new language; a hidden panel gets its new text at its next
    // refresh.
    if (event->type() == QEvent::LanguageChange && !isHidden()) refresh();
    QWidget::changeEvent(event);
}
