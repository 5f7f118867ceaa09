#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the thread that made the
// watcher, so that the bridge leaves its event loop and closes its readers'
// sessions and its server in order. One watcher per process.
class BridgeSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit BridgeSignalWatcher(QObject* parent = nullptr);
    ~BridgeSignalWatcher() override;

signals:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* notifier_ = nullptr;
};
