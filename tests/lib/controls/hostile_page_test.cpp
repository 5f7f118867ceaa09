// A page in the sign-in view that turns on the program: script addresses in
// windows of their own, alert, confirm and prompt, windows opened by the
// handful without a click. The program keeps running, no dialog shows, and
// the desktop's browser (a logger first in PATH, as QDesktopServices starts
// it) opens once for each click of the user and never for a script.
#include "browser_page_server.h"
#include "controls/browser_client_handler.h"
#include "controls/browser_navigation_policy.h"
#include "controls/browser_web_view.h"
#include "support/message_capture.h"
#include "support/wait_for.h"
#include "user_click.h"
#include "utils/deployment.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

namespace {

const QString kAccount = QLatin1String(BrowserPageServer::kAccountHost);
const QString kPageTitle = QStringLiteral("hostile");
const QString kPopupScriptRan = QStringLiteral("the script of a window ran");

class HostilePageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!XvfbDisplay::available()) return;
        server_ = new BrowserPageServer();
        Deployment& d = Deployment::instance();
        d.accountHost = kAccount;
        d.accountApiHost = QStringLiteral("api.account.ulo.test");
        d.caFile = server_->caFile();
        d.proxy = server_->proxyAddress();
        server_->page(QStringLiteral("/hostile"), [](const sim::HttpRequest&, const sim::HttpResponder&) {
            return BrowserPageServer::html(
                "<html><head><title>hostile</title><style>button, a { display: block; width: 300px;"
                " height: 40px; margin: 10px; }</style></head><body>"
                "<button id=\"five\" onclick=\"for (let i = 0; i < 5; i++)"
                " window.open('https://cdn.ulo.test/click' + i)\">five windows</button>"
                "<a id=\"out\" href=\"https://cdn.ulo.test/help\">help</a>"
                "<button id=\"script\" onclick=\"window.open('javascript:opener.document.title = &quot;" +
                kPopupScriptRan.toUtf8() +
                "&quot;; alert(1)')\">script window</button>"
                "</body></html>");
        });

        // The desktop's browser as QDesktopServices finds it: xdg-open in
        // PATH, here a logger of what it is given.
        bin_ = new QTemporaryDir();
        opened_ = bin_->filePath(QStringLiteral("opened.txt"));
        QFile logger(bin_->filePath(QStringLiteral("xdg-open")));
        if (logger.open(QIODevice::WriteOnly)) {
            logger.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(opened_) + "'\n");
            logger.close();
            logger.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(bin_->path()) + ':' + qgetenv("PATH"));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete bin_;
        bin_ = nullptr;
    }

    void SetUp() override {
        ULO_REQUIRE_DISPLAY();
        ASSERT_TRUE(server_->isReady()) << server_->error().toStdString();
        BrowserNavigationPolicy::setOutsideOpenerForTest(nullptr);  // the desktop's own
        QFile::remove(opened_);
        // Any dialog that shows is noted and dismissed, as a user would.
        dialogWatch_ = new QTimer();
        QObject::connect(dialogWatch_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                dialogs_ << dialog->windowTitle();
                dialog->reject();
            }
        });
        dialogWatch_->start(20);
        view_ = new BrowserWebView();
        view_->setAttribute(Qt::WA_DeleteOnClose, false);
        view_->resize(800, 600);
        QObject::connect(view_, &BrowserWebView::loadFinished, [this](int code) { codes_ << code; });
        view_->show();
        ASSERT_TRUE(waitFor([this] { return view_->state() == BrowserWebView::Created; }, 20000));
        view_->loadUrl(QUrl(QStringLiteral("https://") + kAccount + QStringLiteral("/hostile")));
        ASSERT_TRUE(waitFor([this] { return !codes_.isEmpty(); }, 20000));
        ASSERT_EQ(codes_.first(), 200);
    }
    void TearDown() override {
        delete view_;
        delete dialogWatch_;
    }

    QVariant eval(const QString& js) {
        QVariant result;
        bool done = false;
        view_->page()->runJavaScript(js, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        waitFor([&] { return done; }, 10000);
        return result;
    }

    // What the desktop's browser was given, one address a line.
    static QStringList opened() {
        QFile f(opened_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static std::string openedText() { return opened().join(QLatin1Char(' ')).toStdString(); }

    static BrowserPageServer* server_;
    static QTemporaryDir* bin_;
    static QString opened_;
    BrowserWebView* view_ = nullptr;
    QTimer* dialogWatch_ = nullptr;
    QStringList dialogs_;
    QList<int> codes_;
};

BrowserPageServer* HostilePageTest::server_ = nullptr;
QTemporaryDir* HostilePageTest::bin_ = nullptr;
QString HostilePageTest::opened_;

TEST_F(HostilePageTest, ScriptWindowsDialogsAndScriptedWindowsShowNothingAndOpenNothing) {
    MessageCapture log;
    const QString attack =
        QStringLiteral(
            "window.__opened = [];"
            "for (const u of ['javascript:alert(1)', 'javascript:confirm(1)', 'javascript:prompt(1)',"
            "                 'javascript:opener.document.title = \"%1\"'])"
            "  window.__opened.push(window.open(u) !== null);"
            "for (let i = 0; i < 5; i++) window.__opened.push(window.open('https://cdn.ulo.test/scripted' + i) !== "
            "null);"
            "document.getElementById('out').click();"
            "JSON.stringify([typeof alert('a'), confirm('b'), prompt('c', 'd')])")
            .arg(kPopupScriptRan);
    // Dialogs return at once, as if dismissed.
    EXPECT_EQ(eval(attack).toString().toStdString(), "[\"undefined\",false,null]");
    spinFor(1000);  // time for windows, dialogs and the desktop's browser to show up

    EXPECT_TRUE(dialogs_.isEmpty()) << dialogs_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify(window.__opened)")).toString().toStdString(),
              "[false,false,false,false,false,false,false,false,false]");
    EXPECT_EQ(view_->clientHandler()->popupCount(), 0);
    EXPECT_EQ(view_->page()->title().toStdString(), kPageTitle.toStdString());
    EXPECT_EQ(openedText(), "");
    EXPECT_TRUE(log.contains(QStringLiteral("not opened in the desktop's browser: no click of the user")));
    EXPECT_TRUE(log.contains(QStringLiteral("alert refused")));
    // Alive and well.
    EXPECT_EQ(eval(QStringLiteral("6 * 7")).toInt(), 42);
}

TEST_F(HostilePageTest, EachClickOpensTheDesktopBrowserAtMostOnce) {
    // One click, five windows: one opens.
    ASSERT_TRUE(userClick(view_, QStringLiteral("#five")));
    ASSERT_TRUE(waitFor([] { return !opened().isEmpty(); }, 10000));
    spinFor(1000);
    EXPECT_EQ(openedText(), "https://cdn.ulo.test/click0");

    // A click on a link to another host opens it; the same link clicked by
    // the page's script after that opens nothing.
    ASSERT_TRUE(userClick(view_, QStringLiteral("#out")));
    ASSERT_TRUE(waitFor([] { return opened().size() >= 2; }, 10000));
    eval(QStringLiteral("document.getElementById('out').click(); 1"));
    spinFor(1000);
    EXPECT_EQ(openedText(), "https://cdn.ulo.test/click0 https://cdn.ulo.test/help");

    // A click that opens a script address: no window is made, so its script
    // never runs; no dialog shows and nothing opens.
    ASSERT_TRUE(userClick(view_, QStringLiteral("#script")));
    spinFor(1000);
    EXPECT_TRUE(dialogs_.isEmpty()) << dialogs_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(view_->clientHandler()->popupCount(), 0);
    EXPECT_EQ(view_->page()->title().toStdString(), kPageTitle.toStdString()) << "the window's script ran";
    EXPECT_EQ(opened().size(), 2) << openedText();
    EXPECT_EQ(eval(QStringLiteral("6 * 7")).toInt(), 42);
}

}  // namespace
