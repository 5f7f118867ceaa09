#pragma once

#include <QFrame>

class QLabel;

// One bubble of the first-run guide: a title and a body over a coloured
// background, placed beside the widget it explains.
class GuideWidget : public QFrame {
    Q_OBJECT
public:
    struct Spec {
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

    GuideWidget(const Spec& spec, QWidget* parent);
    const Spec& spec() const { return spec_; }

private:
    Spec spec_;
    QLabel* title_ = nullptr;
    QLabel* content_ = nullptr;
};
