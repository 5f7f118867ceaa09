#pragma once

#include <atomic>
#include <functional>

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

class QNetworkAccessManager;

// Runs one HTTP exchange to its end while the calling thread waits without
// running its own event loop. A camera client's worker thread makes its
// cloud calls this way: a nested event loop there would start the client's
// next queued request in the middle of the current one.
//
// The exchange runs on a short-lived private thread with its own access
// manager: `start` posts the request through the manager it is given, and
// `finish` reads the reply once it has finished or was aborted after
// timeoutMs (no bound when negative). Both run on the private thread; the
// call returns after `finish`, so whatever they write is visible to the
// caller.
class BlockingHttpCall {
public:
    using Start = std::function<QNetworkReply*(QNetworkAccessManager& manager)>;
    using Finish = std::function<void(QNetworkReply* reply)>;

    static void run(const Start& start, int timeoutMs, const Finish& finish);

    // What a cloud POST brought back: the body only when there was no error.
    struct Result {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorText;
        QByteArray body;
    };
    // A POST carrying the given cookies, run as above.
    static Result post(const QNetworkRequest& request, const QByteArray& body, const QList<QNetworkCookie>& cookies,
                       int timeoutMs);

    // The bound of the blocking cloud calls. The product keeps 10 s; tests
    // shorten it so that a hanging cloud does not cost them 10 s a case.
    static std::atomic<int>& defaultTimeoutMs() {
        static std::atomic<int> v{10000};
        return v;
    }
};
