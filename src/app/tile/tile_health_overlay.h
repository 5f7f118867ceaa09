#pragma once

#include "app/tile/tile_health.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

// The health figures of one playing tile, painted in a small panel in the
// tile's top left corner, below its top bar (the bottom bar and the motor
// pad keep their places): pictures per second, frame age, bit rate,
// resolution, codec, P2P family, connection mode and reconnects. A tile whose
// last picture is older than TileHealth::kStallMs gets a "stalled" line at the
// top of the panel the moment it is, however the tile's own rules go on.
// Shown while the tile plays and TileHealthSwitch is on; the pointer goes
// through it. GUI thread only.
class TileHealthOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;
    static constexpr int kMargin = 8;

    // A child of the tile's playing page, kept at (kMargin, top + kMargin).
    // It comes up above the video when shown; what the view raises later
    // (the bottom bar, the motor pad, the buffering notice) goes above it.
    TileHealthOverlay(QWidget* page, int top);

    TileHealth& health() { return health_; }
    // Milliseconds of the clock of FrameInfo::receivedMs; replaced by tests.
    void setClock(TileHealth::Clock clock);

    // The tile plays (with the stream details) or stopped playing.
    void setPlaying(bool playing, const StreamDetails& details = StreamDetails());
    void painted(const FrameInfo& info);
    void setBytesPerSecond(qint64 bytesPerSecond) { health_.setBytesPerSecond(bytesPerSecond); }
    void countReconnect() { health_.countReconnect(); }

    // Recomputes the text, the stalled mark and whether the panel shows.
    void refresh();

    // The lines of figures shown (without the stalled line).
    QStringList lines() const { return lines_; }
    // The stalled line; empty while pictures come.
    QString stalledText() const { return stalled_; }
    bool isStalledShown() const { return !stalled_.isEmpty(); }
    // The single-shot timer that marks the tile stalled when it is due.
    const QTimer& stallTimer() const { return stallTimer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void armStallTimer();
    void onStallTimer();
    void updateGeometryInTile();

    QWidget* page_;
    const int top_;
    TileHealth health_;
    bool playing_ = false;
    QStringList lines_;
    QString stalled_;
    QTimer refreshTimer_;
    QTimer stallTimer_;
};
