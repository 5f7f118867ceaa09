#pragma once

#include <QPushButton>

class QAction;
class QMenu;

// The quality switcher of a tile: a button with a menu of Auto / SD / HD.
// Each action carries the quality value handed to the camera session.
class VideoSolutionCombobox : public QPushButton {
    Q_OBJECT
public:
    // Values carried by the three actions (the camera session's quality codes).
    enum Quality { Auto = 0, SD = 1, HD = 2 };

    explicit VideoSolutionCombobox(QWidget* parent = nullptr);

    int currentQuality() const { return quality_; }
    // Selects without emitting currentQualityChanged.
    void setCurrentQuality(int quality);
    QMenu* menu() const { return menu_; }

signals:
    void beforePopup();
    void afterPopup();
    void currentQualityChanged(int quality);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void popup();

    QMenu* menu_ = nullptr;
    QAction* auto_ = nullptr;
    QAction* sd_ = nullptr;
    QAction* hd_ = nullptr;
    int quality_ = HD;
};
