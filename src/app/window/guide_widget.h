#pragma once

#include <QColor>
#include <QFrame>

#include "app/window/guide_manifest.h"

class QLabel;

// One bubble of the first-run guide: a title and a body over a coloured
// background, placed beside the widget it explains. Shown as a small window
// of its own it keeps its rounded shape without a compositor.
class GuideWidget : public QFrame {
    Q_OBJECT
public:
    using Bubble = GuideRecord;

    GuideWidget(const Bubble& bubble, QWidget* parent);
    const Bubble& bubble() const { return bubble_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Bubble bubble_;
    QLabel* title_ = nullptr;
    QLabel* content_ = nullptr;
    QColor colour_{0x2F, 0x80, 0xED};
};
