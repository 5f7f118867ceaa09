#pragma once

#include "camera/session/revovova_client.h"

#include <QPointer>
#include <QWidget>

class QLabel;
struct ULOVideoFrame;

// One camera of the grid. This tile shows the camera's name and whether it is
// online; double click and F11 toggle full screen, Escape leaves it, and the
// wheel is handed to the grid for paging.
class ReVovovaWidget : public QWidget {
    Q_OBJECT
public:
    explicit ReVovovaWidget(ReVovovaClient* client, QWidget* parent = nullptr);

    ReVovovaClient* getClient() const { return client_; }
    bool isFullscreen() const { return fullscreen_; }

signals:
    void enterFullscreen();
    void leaveFullscreen();
    void stopped();
    void signalWheelEvent(QWheelEvent* event);

public slots:
    void slotGetCurrentVideoFrame(ULOVideoFrame* vf);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void toggleFullscreen();

    QPointer<ReVovovaClient> client_;
    QLabel* name_label_ = nullptr;
    QLabel* state_label_ = nullptr;
    bool fullscreen_ = false;
};
