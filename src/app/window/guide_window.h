#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class GuideWidget;

// Covers the main window and shows the guide bubbles of a manifest; each left
// click closes the topmost bubble, and the window goes when none is left.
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

private:
    QPointer<QWidget> covered_;
    QList<GuideWidget*> bubbles_;
};
