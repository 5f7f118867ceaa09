#pragma once

#include <QFrame>

class QLabel;

// One bubble of the first-run guide: a title and a body over a coloured
// background, placed beside the widget it explains.
class GuideWidget : public QFrame {
    Q_OBJECT
public:
    struct Bubble {
        int id = 0;
        QRect geometry;
        QString title;
        QString titleStyle;
        QString content;
        QString contentStyle;
        QString background;  // "r,g,b"
        int placement = 0;
        QString placementTarget;
        QPoint targetOffset;
        int closePolicy = 0;
    };

    GuideWidget(const Bubble& bubble, QWidget* parent);
    const Bubble& bubble() const { return bubble_; }

private:
    Bubble bubble_;
    QLabel* title_ = nullptr;
    QLabel* content_ = nullptr;
};
