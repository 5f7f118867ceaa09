#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QLabel;
class QWidget;

// The main window's view: the window chrome and the pages, switched by one
// status value.
class MainWindowUI : public QObject {
    Q_OBJECT
public:
    enum Status {
        Initializing = 1,
        LoginView = 2,
        LoggingIn = 3,
        LoadingDevices = 4,
        NetError = 5,
        NoDevice = 6,
        HasDevice = 7,
        LoggingOut = 8,
        Exiting = 9,
    };
    Q_ENUM(Status)

    static constexpr int kTitleBarHeight = 48;
    static constexpr int kLeftBarWidth = 120;
    static constexpr int kBottomBarHeight = 30;

    explicit MainWindowUI(QWidget* window);

    void setStatus(Status status);
    int status() const { return status_; }

    // First window size on a screen of the given size.
    static QSize initialWindowSize(const QSize& screen);

signals:
    void singalInitCompleted();

private:
    QWidget* window_ = nullptr;
    QWidget* title_bar_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QWidget> loading_page_;
    int status_ = 0;
    bool initCompletedSent_ = false;
};
