#pragma once

#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

// The account service's sign-in page as the page sign-in drives it: whatever
// shows the page (the embedded browser in the program, a fake in tests)
// implements this. The page lives on the GUI thread; the sign-in calls it
// from the account thread, so every operation may be called from any thread
// and reaches the page as a queued call, and the signals reach the sign-in
// queued.
class SignInPage : public QObject {
    Q_OBJECT
public:
    // Receives one cookie visit: each cookie stored for the URL (with its
    // domain and flags, so that the visitor can tell where it came from),
    // then the end.
    class CookieVisitor {
    public:
        virtual ~CookieVisitor() = default;
        virtual void visitCookie(const QNetworkCookie& cookie) = 0;
        virtual void visitEnded() = 0;
    };

    explicit SignInPage(QObject* parent = nullptr);
    ~SignInPage() override;

    // Whether the page exists and takes scripts (ready() has been emitted).
    // Any thread.
    virtual bool isReady() const = 0;
    // The main frame's address; empty before the page exists. Any thread.
    virtual QUrl url() const = 0;

    virtual void load(const QUrl& url) = 0;
    // A script run at the end of every load from now on.
    virtual void registerScript(const QString& script) = 0;
    // Runs code once in the page as it is now.
    virtual void runScript(const QString& code) = 0;
    // Stops the load under way.
    virtual void stop() = 0;

    // Visits the cookies that a request to url would carry, after the cookie
    // changes the page has already seen. Called on the thread of context;
    // every call on the visitor is made there, only while context exists.
    // False, and no visit follows, when the page keeps no cookies yet.
    virtual bool visitCookies(const QUrl& url, CookieVisitor* visitor, QObject* context) = 0;
    // Deletes every cookie the page keeps (a sign-out); visits asked for
    // afterwards see none of them.
    virtual void deleteAllCookies() = 0;

signals:
    // The page exists and takes scripts.
    void ready();
    // A load has ended with that HTTP status (0 when no answer came).
    void loaded(int httpCode);
};
