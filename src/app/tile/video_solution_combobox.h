#pragma once

#include <QPushButton>

class QAction;
class QMenu;

// The quality switch of a tile: a button with a menu of "Auto", "SD" and
// "HD". The index is what the tile stores: 0 Auto, 1 SD, 2 HD.
class VideoSolutionCombobox : public QPushButton {
    Q_OBJECT
public:
    enum Quality { Auto = 0, SD = 1, HD = 2 };

    explicit VideoSolutionCombobox(QWidget* parent = nullptr);

    int currentQuality() const { return quality_; }
    // Shows the choice without telling anyone.
    void setCurrentQuality(int quality);
    void retranslate();

signals:
    void beforePopup();
    void afterPopup();
    void currentQualityChanged(int quality);

private:
    QMenu* menu_;
    QAction* actions_[3] = {};
    int quality_ = HD;
};
