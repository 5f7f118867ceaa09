#pragma once

#include <QListWidget>

// The pop-up list of the view-mode selector: 1, 4 or 9 tiles per page.
class ViewModeListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ViewModeListWidget(QWidget* parent = nullptr);
    // False when no compositing manager blends the pop-up: it is then a
    // square panel instead of the bubble with its arrow.
    bool isBubble() const { return bubble_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    bool bubble_ = true;
};
