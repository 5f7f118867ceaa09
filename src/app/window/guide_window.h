#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class GuideWidget;

// Covers the main window and shows the guide bubbles of a manifest; each left
// click closes the topmost bubble, and the window goes when none is left.
// Where a compositor blends windows the guide is translucent over the live
// window. Without one it is opaque and paints a picture of the window taken
// when it was laid over it (a child laid over the window instead would be
// hidden behind the embedded browser of the sign-in page).
class GuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuideWindow(QWidget* parent = nullptr);
    ~GuideWindow() override;

    void setCoveredWindow(QWidget* window);
    // Returns the number of bubbles created.
    int loadManifest(const QString& path);
    int bubbleCount() const { return bubbles_.size(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> covered_;
    QList<GuideWidget*> bubbles_;
    bool translucent_ = true;
    QPixmap backdrop_;  // the covered window, when not translucent
};
