#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;

// Host of the account sign-in page. This build has no embedded browser: the
// view reports itself initialised on its first showing and shows a notice in
// place of the page.
class MCefWebView : public QWidget {
    Q_OBJECT
public:
    explicit MCefWebView(QWidget* parent = nullptr);

    void loadUrl(const QUrl& url);
    void registerScript(const QString& script);
    void runScript(const QString& code);
    QUrl currentUrl() const { return url_; }

signals:
    void inited();
    void titleChanged(QString title);
    void urlChanged(QUrl url);
    void loadStarted();
    void loadFinished(int http_code);
    void navStateChanged(bool canGoBack, bool canGoForward);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* notice_ = nullptr;
    QUrl url_;
    bool shownOnce_ = false;
};
