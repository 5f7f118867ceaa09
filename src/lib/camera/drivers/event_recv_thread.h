#pragma once

#include <QJsonObject>
#include <QThread>

// Receives the camera's io-control messages (motor replies) and hands each
// one to the driver as a parsed JSON object.
class EventRecvthread : public QThread {
    Q_OBJECT
public:
    explicit EventRecvthread(int av_index, QObject* parent = nullptr);
    ~EventRecvthread() override;
    void stop();

signals:
    void ioctrlEvent(uint type, QJsonObject data);

protected:
    void run() override;

private:
    void receive();

private:
    const int av_index_;
};
