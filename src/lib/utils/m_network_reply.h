#pragma once

#include <QObject>
#include <QPointer>

class QNetworkReply;

// Watchdog that aborts a reply that is still running after a time-out. It is
// created as a child of the reply and dies with it.
class MNetworkReply : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 10000;

    MNetworkReply(QNetworkReply* reply, int timeoutMs = kDefaultTimeoutMs);

signals:
    void timeout();

private slots:
    void onTimeout();

private:
    QPointer<QNetworkReply> reply_;
};
