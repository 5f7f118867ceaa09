#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class GuideWidget;

// The first-run guide: lies over the main window as its topmost child,
// and shows the bubbles of a manifest, each beside the part of the window it
// names. The bubbles are small windows of their own, kept over the window
// wherever it goes and whatever its size (the embedded browser of the
// sign-in page would hide a child painted over it), and placed by the guide
// itself, not by the window manager. Nothing else is painted: the window
// shows around them as it is, with or without a compositor or a window
// manager. Each left click, on the window or on a bubble, closes the topmost
// bubble, and the guide goes when none is left.
class GuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuideWindow(QWidget* parent = nullptr);
    ~GuideWindow() override;

    // Lies over window from now on: becomes its child, covers it and shows.
    void setCoveredWindow(QWidget* window);
    // Returns the number of bubbles created.
    int loadManifest(const QString& path);
    int bubbleCount() const { return bubbles_.size(); }
    // The bubbles, the topmost last.
    QList<GuideWidget*> bubbles() const { return bubbles_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Covers the window, on top of its other children.
    void cover();
    // Each bubble beside its target (where the window has it) or at the
    // manifest's position, moved inside the window where it would stand out;
    // shown while the window shows.
    void placeBubbles();
    void closeTopmost();
    // Once the window's layouts have followed a change of its size.
    void placeBubblesLater();

    QPointer<QWidget> covered_;
    QList<GuideWidget*> bubbles_;
    bool placing_ = false;
};
