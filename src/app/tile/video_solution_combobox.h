#pragma once

#include "utils/video_quality.h"

#include <QPushButton>

class QAction;
class QMenu;

// The quality switch of a tile: a button with a menu of "Auto", "SD" and
// "HD", in the order of VideoQuality.
class VideoSolutionCombobox : public QPushButton {
    Q_OBJECT
public:
    explicit VideoSolutionCombobox(QWidget* parent = nullptr);

    VideoQuality currentQuality() const { return quality_; }
    // Shows the choice without telling anyone.
    void setCurrentQuality(VideoQuality quality);
    void retranslate();

signals:
    void beforePopup();
    void afterPopup();
    void currentQualityChanged(VideoQuality quality);

private:
    QMenu* menu_;
    QAction* actions_[3] = {};
    VideoQuality quality_ = VideoQuality::HD;
};
