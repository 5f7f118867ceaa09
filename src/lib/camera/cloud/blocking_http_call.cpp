#include "camera/cloud/blocking_http_call.h"

#include "utils/tsan_annotations.h"

#include <QNetworkCookieJar>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <memory>

// The lambdas are captured by reference, which holds because wait() returns only after the thread
// has ended.
void BlockingHttpCall::run(const Start& start, int timeoutMs, const Finish& finish) {
    // QThread::start() and wait() order the two threads with Qt's own locks,
    // which ThreadSanitizer cannot see: the hand-over both ways is marked.
    int handOver = 0;
    std::unique_ptr<QThread> thread(QThread::create([&start, &finish, &handOver, timeoutMs]() {
        ULO_TSAN_ACQUIRE(&handOver);
        QNetworkAccessManager manager;
        QNetworkReply* reply = start(manager);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        // The reply is the connection's context, so the handler cannot outlive it; abort() makes
        // the reply finish, which quits the loop.
        QObject::connect(&timer, &QTimer::timeout, reply, [reply] {
            if (reply->isRunning()) reply->abort();
        });
        // A negative timeoutMs never starts the timer, and the wait is unbounded.
        if (timeoutMs >= 0) timer.start(timeoutMs);
        // A reply that has already finished has already emitted finished(), so entering the loop
        // would never return.
        if (reply->isRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        timer.stop();
        finish(reply);
        // The manager dies with this thread; the reply must not outlive it.
        delete reply;
        ULO_TSAN_RELEASE(&handOver);
    }));
    thread->setObjectName(QStringLiteral("cloud-call"));
    ULO_TSAN_RELEASE(&handOver);
    thread->start();
    thread->wait();
    ULO_TSAN_ACQUIRE(&handOver);
}

BlockingHttpCall::Result BlockingHttpCall::post(const QNetworkRequest& request, const QByteArray& body,
                                                const QList<QNetworkCookie>& cookies, int timeoutMs) {
    Result result;
    run(
        [&](QNetworkAccessManager& manager) {
            // The jar belongs to this thread's manager and dies with it; the caller's cookies are
            // copied in for this one exchange.
            auto* jar = new QNetworkCookieJar(&manager);
            for (const QNetworkCookie& cookie : cookies) jar->insertCookie(cookie);
            manager.setCookieJar(jar);
            return manager.post(request, body);
        },
        timeoutMs,
        [&](QNetworkReply* reply) {
            result.error = reply->error();
            result.errorText = reply->errorString();
            // On an error, including OperationCanceledError after a time-out, the body stays
            // empty.
            if (result.error == QNetworkReply::NoError) result.body = reply->readAll();
        });
    return result;
}
