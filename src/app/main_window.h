#pragma once

#include <QLabel>

class MainWindowUI;

// The client's single top-level window (controller). The view builds the
// widgets; this class reacts to the account, the camera list and the menus.
class MainWindow : public QLabel {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowUI* view() const { return ui; }

    // The process-wide main window (set by the start-up).
    static MainWindow* instance();
    static void setInstance(MainWindow* window);

signals:
    void signalInitCompleted();

private:
    void init();

    MainWindowUI* ui = nullptr;
    bool quitting = false;
};
