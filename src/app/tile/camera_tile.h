#pragma once

#include "app/tile/frame_ticker.h"
#include "app/tile/tile_range_save.h"
#include "app/tile/tile_screenshot.h"
#include "app/tile/tile_state.h"
#include "camera/media/frame_info.h"
#include "camera/session/abstract_camera_session.h"
#include "camera/session/play_status.h"
#include "utils/video_quality.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QWheelEvent;
class RangeSink;
class CameraTileView;

class TileRecording;
class TileHealthOverlay;

// One tile of the grid: shows one camera. Turns the session's signals into
// one display state, pulls the decoded pictures on a 25 ms timer, replays
// failed plays within a budget and watches the power state of a sleeping
// camera. The view is built on the first show.
class CameraTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlayTickMs = FrameTicker::kIntervalMs;
    static constexpr int kSpeedEveryTicks = 10;
    static constexpr int kNoFrameMs = 3000;
    static constexpr int kMaxTaken = 16;     // waiting pictures taken in one tick
    static constexpr int kMaxLagFrames = 3;  // pictures kept waiting in the tile at most
    static constexpr int kPowerCheckMs = 3000;
    static constexpr int kManualBudget = 10;
    // A held motor key is sent as often as the motor pad repeats a held direction.
    static constexpr int kMotorRepeatMs = 300;

    // A tile over a camera session (not owned).
    explicit CameraTile(AbstractCameraSession* camera, QWidget* parent = nullptr);
    ~CameraTile() override;

    AbstractCameraSession* camera() const { return camera_; }
    CameraTileView* ui() const { return ui_; }
    // The RTSP readers of this camera now (shown as a badge on the tile).
    void setShareReaders(int readers);
    int shareReaders() const { return shareReaders_; }
    // The health figures over the playing video (shown while TileHealthSwitch is on).
    TileHealthOverlay* healthOverlay() const { return health_; }
    TileState tileState() const;
    int retryBudget() const { return retryBudget_; }
    bool isPlayTimerActive() const { return ticking_; }
    bool isPowerCheckActive() const { return powerCheckTimer_.isActive(); }

    // The quality the user chose (0 Auto, 1 SD, 2 HD) and the one asked of
    // the camera: Auto is SD while the tile shares the page, HD alone.
    VideoQuality chosenQuality() const { return quality_; }
    VideoQuality effectiveQuality() const;
    // The grid tells whether other tiles share the page (2x2, 3x3).
    void setSharesPage(bool shares);
    // The main window reports the tile's full-screen state.
    void setFullscreen(bool on);
    // The tile the user has chosen (with the keyboard, say): like the
    // full-screen tile, its pictures go before the others' when the
    // processor cannot decode every camera's.
    void setChosen(bool chosen);
    bool isChosen() const { return chosen_; }

    // One tick of the play timer (the timer calls it; tests may too).
    void pullFrame();
    // Milliseconds of a monotonic clock; replaced by tests.
    void setClock(std::function<qint64()> nowMs);
    // Length of the white flash of a screenshot.
    void setFlashDuration(int ms) { flashMs_ = ms; }
    // Where screenshots go; empty (the default) is the user's desktop.
    void setSnapshotDirectory(const QString& directory) { snapshotDirectory_ = directory; }
    // What saves a range of the recordings (a new sink per save); without
    // one the timeline offers no range save.
    void setRangeSinkFactory(std::function<RangeSink*()> factory);
    // The program's range saves: MP4 files through the clip recorder, fed
    // by this tile's camera (what the window's tiles use).
    void useRecorderForRangeSaves();
    // The save under way, or null.
    TileRangeSave* rangeSave() const { return rangeSave_; }
    // The size pictures are converted to: the surface's, in device pixels.
    QSize videoFrameSize() const;

    static QString speedText(qint64 bytesPerSecond);
    static QString errorText(int code);

    void screenshot();
    // Saves [start, end) of the recordings next to the screenshots.
    void saveRange(int start, int end);

    // Keyboard hooks on the chosen tile; they act while the video plays, as
    // the bar's buttons do, and do nothing otherwise. The sound is turned on
    // or off, the motor steps one way (MotorControlWidget's directions,
    // cameras with a motor only; a held key's repeats at most every
    // kMotorRepeatMs), the surface zooms one step about the middle of what
    // it shows.
    void toggleSound();
    void turnMotor(int direction, bool held = false);
    void zoomStep(bool in);
    // Starts a clip of what the tile plays (beside the screenshots), or
    // stops the one running. A clip also stops when the tile stops playing,
    // leaves the page or its stream fails, and when the disk cannot take it.
    void toggleRecording();
    bool isRecording() const;
    TileRecording* recording() const { return recording_; }

signals:
    void enterFullscreen();
    void leaveFullscreen();
    void stopped();
    void signalWheelEvent(QWheelEvent* event);
    // After a screenshot: the file written, empty when nothing was saved.
    void screenshotSaved(QString path);
    // A clip's file is closed: its path (empty when nothing was kept).
    void clipSaved(QString path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init();
    void createView();
    void setState(TileState state);
    void play(const char* reason);
    void showStableState();
    void showIdleState();
    bool needsPin() const;
    void onPincodeEnabled(bool enabled);
    void onPlayed(PlayStatus status);
    void onFailed(int err);
    void onPowerStateChanged(bool on);
    void onOnlineStateChanged(bool on);
    void onPlayStopped();
    void onStopTriggered();
    void stopSound();
    void onQualityChanged(VideoQuality quality);
    void startPlayTimer();
    void stopPlayTimer();
    void startPowerCheck();
    void stopPowerCheck();
    void showFrame(const QImage& frame, const FrameInfo& info);
    // The capture time of the picture shown, in the language's date pattern.
    void showCaptureTime();
    void onScreenshotFinished(const QImage& picture, const QString& path, TileScreenshot::Failure failure,
                              const QString& directory);
    void applyAutoQuality();
    void updatePreferred();
    void stopRecording(const char* reason);
    void onClipFailed(int code, const QString& directory);
    void onClipFinished(const QString& path, qint64 lengthMs, int code);
    qint64 now() const;

    // Not owned: a window that closes ends its sessions before its tiles,
    // whose destructor then leaves the session alone.
    QPointer<AbstractCameraSession> camera_;
    QString did_;  // the camera's, for the log lines of a tile whose session went
    CameraTileView* ui_ = nullptr;
    TileHealthOverlay* health_ = nullptr;
    bool created_ = false;
    TileState pendingState_ = TileState::None;
    bool ticking_ = false;  // attached to the shared frame ticker
    quint32 tick_ = 0;
    qint64 lastFrameMs_ = 0;
    qint32 retryBudget_ = 0;
    int attempt_ = 0;
    QTimer powerCheckTimer_;
    VideoQuality quality_ = VideoQuality::HD;
    int shareReaders_ = 0;
    // The quality the play under way was started with; none before the first.
    std::optional<VideoQuality> askedQuality_;
    bool pinAsked_ = false;  // the camera refused a play without a pin code
    bool sharesPage_ = false;
    bool fullscreen_ = false;
    bool chosen_ = false;
    bool preferred_ = false;  // as last told to the camera
    bool audioOn_ = false;
    bool visible_ = false;
    QSize sentFrameSize_;
    QImage lastFrame_;
    std::deque<std::pair<QImage, FrameInfo>> pending_;  // taken, not yet shown
    quint32 shownTimestamp_ = 0;                        // the time text shown, to format it once a second
    int flashMs_ = 1000;
    QString snapshotDirectory_;
    qint64 motorSentMs_ = -1;  // when the motor was last sent a step
    TileRecording* recording_ = nullptr;
    std::function<RangeSink*()> rangeSinkFactory_;
    QPointer<TileRangeSave> rangeSave_;
    std::function<qint64()> clock_;
    QElapsedTimer monotonic_;
};
