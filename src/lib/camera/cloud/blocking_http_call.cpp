#include "camera/cloud/blocking_http_call.h"

#include <QNetworkCookieJar>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <memory>

void BlockingHttpCall::run(const Start& start, int timeoutMs, const Finish& finish) {
    std::unique_ptr<QThread> thread(QThread::create([&start, &finish, timeoutMs]() {
        QNetworkAccessManager manager;
        QNetworkReply* reply = start(manager);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply, [reply] {
            if (reply->isRunning()) reply->abort();
        });
        if (timeoutMs >= 0) timer.start(timeoutMs);
        if (reply->isRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        timer.stop();
        finish(reply);
        // The manager dies with this thread; the reply must not outlive it.
        delete reply;
    }));
    thread->setObjectName(QStringLiteral("cloud-call"));
    thread->start();
    thread->wait();
}

BlockingHttpCall::Result BlockingHttpCall::post(const QNetworkRequest& request, const QByteArray& body,
                                                const QList<QNetworkCookie>& cookies, int timeoutMs) {
    Result result;
    run(
        [&](QNetworkAccessManager& manager) {
            auto* jar = new QNetworkCookieJar(&manager);
            for (const QNetworkCookie& cookie : cookies) jar->insertCookie(cookie);
            manager.setCookieJar(jar);
            return manager.post(request, body);
        },
        timeoutMs,
        [&](QNetworkReply* reply) {
            result.error = reply->error();
            result.errorText = reply->errorString();
            if (result.error == QNetworkReply::NoError) result.body = reply->readAll();
        });
    return result;
}
