#pragma once

#include "app/tile/tile_state.h"
#include "utils/video_quality.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

class MElidedLabel;
class MotorControlWidget;
class PinCodeWidget;
class QFrame;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QStackedLayout;
class QWheelEvent;
class QWidget;
class TimeLineToolsWidget;
class VideoSolutionCombobox;
class VideoSurface;
class FrameAnimation;

// The view of one camera tile: builds the tile's widgets into it, shows one
// state at a time, slides the bottom bar and filters the tile's events
// (full screen keys, double click, wheel zoom, hover).
class CameraTileView : public QObject {
    Q_OBJECT
public:
    static constexpr int kBarSlideMs = 300;
    static constexpr int kAuthErrorMs = 2000;
    static constexpr int kBufferingHideMs = 1000;
    static constexpr int kNoticeMs = 5000;
    static constexpr int kTopBarHeight = 32;

    CameraTileView(QWidget* tile, bool newGeneration, bool motor);

    void setState(TileState state);
    TileState state() const { return state_; }

    void setName(const QString& name);
    void setOnline(bool online);
    void setErrorText(const QString& text);
    void setSpeedText(const QString& text);
    void setTimestampText(const QString& text);
    bool isTimestampVisible() const;

    QString pinCode() const { return pin_; }
    void clearPinCode();
    void showAuthError(const QString& text);
    bool isAuthErrorVisible() const;

    void setQuality(VideoQuality quality);
    void setAudioOn(bool on);
    // No sound output can be opened: the speaker button is disabled and its
    // tip says why (until a play offers sound again).
    void setAudioUnavailable(bool unavailable);
    bool isAudioUnavailable() const { return audioUnavailable_; }
    void setFullscreen(bool on);
    bool isFullscreen() const { return fullscreen_; }

    // A clip being recorded: the record button turns into a stop button and
    // a red dot with the running length shows on the tile.
    void setRecording(bool on);
    bool isRecordingShown() const;
    void setRecordingLength(qint64 ms);
    // The RTSP readers of this camera now: a small badge with their number
    // beside the recording dot; none shown for 0.
    void setShareReaders(int readers);
    int shareReaders() const { return shareReaders_; }
    // "mm:ss", or "h:mm:ss" from an hour on.
    static QString lengthText(qint64 ms);

    void showBuffering();
    // Hides the notice after kBufferingHideMs (once).
    void hideBufferingLater();
    bool isBufferingVisible() const;

    // Shows a line of plain text over the tile for kNoticeMs; in the
    // colour of a problem unless problem is false (news of work done).
    void showNotice(const QString& text, bool problem = true);
    bool isNoticeVisible() const;
    QLabel* noticeLabel() const { return notice_label_; }

    void showBottomBar();
    void hideBottomBar();
    bool bottomBarShown() const { return barShown_; }
    QPropertyAnimation* barAnimation() const { return barAnimation_; }

    VideoSurface* surface() const { return surface_; }
    QWidget* videoArea() const { return video_area_; }
    // The page of the Playing state: the video area and what floats over it.
    QWidget* playingPage() const { return playing_widget_; }
    TimeLineToolsWidget* timeLineTools() const { return timeline_; }
    QWidget* root() const { return root_; }
    QPushButton* playButton() const { return play_btn_; }
    QPushButton* retryButton() const { return retry_btn_; }
    QLabel* errorLabel() const { return error_text_; }
    QLabel* authErrorLabel() const { return auth_err_; }
    QLabel* speedLabel() const { return speed_label_; }
    QPushButton* recordButton() const { return record_btn_; }
    QLabel* recordingLengthLabel() const { return record_length_; }
    QLabel* loadingText() const { return loading_text_; }
    FrameAnimation* loadingAnimation() const { return loading_anim_; }
    QWidget* currentOverlay() const;

    void retranslate();

signals:
    void playTriggered();
    void stopPlayTriggered();
    void qualityChanged(VideoQuality quality);
    void soundOnTriggered();
    void soundOffTriggered();
    void enterFullscreen();
    void leaveFullscreen();
    void retryTriggered();
    void powerOnTriggered();
    void powerOffTriggered();
    void motorDirectionTriggered(int direction);
    void signalScreenshot();
    void recordTriggered();
    // A wheel event over the video area that is not a zoom: the grid pages.
    void wheelNotZoomed(QWheelEvent* event);

public slots:
    void slotQPushButtonScreenshotClicked();
    void slotsTimeLineToolsWidgetWheelEvent(QWheelEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(bool newGeneration, bool motor);
    void buildRoot();
    void buildStatePages(bool newGeneration);
    void buildPlayingPage();
    void buildBottomBar(bool motor);
    void buildTopBar();
    void buildNotice();
    void watchEvents();
    void layoutPlaying();
    QRect barShownRect() const;
    QRect barHiddenRect() const;
    QString audioUnavailableTip() const;
    void retranslateRecordButton();
    void runBar(bool show);
    bool handleWheel(QWheelEvent* event, QWidget* over);
    void placeNotice();

    QWidget* tile_;
    TileState state_ = TileState::None;
    QString pin_;
    bool fullscreen_ = false;
    bool hovered_ = false;
    bool barShown_ = false;
    bool audioUnavailable_ = false;
    bool recording_ = false;

    QWidget* root_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QFrame* play_top_bar_ = nullptr;
    MElidedLabel* name_label_ = nullptr;
    QLabel* timestamp_label_ = nullptr;
    QLabel* speed_label_ = nullptr;
    QLabel* record_dot_ = nullptr;
    QLabel* record_length_ = nullptr;
    QLabel* share_badge_ = nullptr;
    int shareReaders_ = 0;
    QLabel* online_flag_ = nullptr;
    QLabel* offline_flag_ = nullptr;
    QWidget* blank_widget_ = nullptr;
    QWidget* loading_widget_ = nullptr;
    FrameAnimation* loading_anim_ = nullptr;
    QLabel* loading_text_ = nullptr;
    QWidget* stopped_widget_ = nullptr;
    QPushButton* play_btn_ = nullptr;
    QWidget* stopped_sleep_widget_ = nullptr;
    QLabel* sleep_text_ = nullptr;
    QPushButton* wake_up_btn_ = nullptr;
    QWidget* stopped_error_widget_ = nullptr;
    QLabel* error_text_ = nullptr;
    QPushButton* retry_btn_ = nullptr;
    QWidget* auth_widget_ = nullptr;
    QLabel* auth_title_ = nullptr;
    PinCodeWidget* pin_widget_ = nullptr;
    QLabel* auth_err_ = nullptr;
    QWidget* offline_widget_ = nullptr;
    QLabel* offline_text_ = nullptr;
    QWidget* playing_widget_ = nullptr;
    QWidget* video_area_ = nullptr;
    VideoSurface* surface_ = nullptr;
    QFrame* status_info_frame_ = nullptr;
    QLabel* p_label_info_ = nullptr;
    QWidget* play_bottom_bar_pos_ = nullptr;
    QFrame* play_bottom_bar_ = nullptr;
    TimeLineToolsWidget* timeline_ = nullptr;
    QPushButton* stop_play_btn_ = nullptr;
    VideoSolutionCombobox* quality_cbx_ = nullptr;
    QPushButton* sound_btn_ = nullptr;
    QPushButton* mute_btn_ = nullptr;
    QPushButton* sleep_btn_ = nullptr;
    QPushButton* screenshot_btn_ = nullptr;
    QPushButton* record_btn_ = nullptr;
    QPushButton* full_screen_btn_ = nullptr;
    QPushButton* normal_screen_btn_ = nullptr;
    MotorControlWidget* motor_widget_ = nullptr;
    QPropertyAnimation* barAnimation_ = nullptr;
    bool barAnimatingToShow_ = false;
    QTimer authErrorTimer_;
    QTimer bufferingHideTimer_;
    QLabel* notice_label_ = nullptr;
    QTimer noticeTimer_;
};
