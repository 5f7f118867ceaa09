/*
 * Arms a one-shot timer, owned by this watchdog so it dies with the reply, that aborts a
 * still-running reply and emits timeout.
 */
#include "utils/m_network_reply.h"

#include <QNetworkReply>
#include <QTimer>

MNetworkReply::MNetworkReply(QNetworkReply* reply, int timeoutMs) : QObject(reply), reply_(reply) {
    if (reply && reply->isRunning()) QTimer::singleShot(timeoutMs, this, &MNetworkReply::onTimeout);
}

void MNetworkReply::onTimeout() {
    if (!reply_ || !reply_->isRunning()) return;
    qWarning("reply timeout, and abort it");
    reply_->abort();
    emit timeout();
}
