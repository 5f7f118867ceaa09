// The client program started as a helper process of the browser engine hands
// itself over to the engine's helper and runs nothing of the client.
#include "controls/browser_engine.h"
#include "controls/browser_web_view.h"
#include "support/message_capture.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

QString clientProgram() {
    return qEnvironmentVariable("ULO_BINARY_DIR") + QStringLiteral("/bin/ulocamera");
}

struct HelperRun {
    int exitCode = -1;
    QByteArray out;
};

HelperRun runClient(const QStringList& args, const QString& helper, const QString& workDir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QTWEBENGINEPROCESS_PATH"), helper);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.start(clientProgram(), args);
    HelperRun r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    return r;
}

TEST(BrowserSubprocess, TypeArgumentRunsTheEngineHelperWithTheSameArgumentsAndNothingElse) {
    ASSERT_TRUE(QFile::exists(clientProgram())) << clientProgram().toStdString();
    TempWorkDir dir;
    // /bin/echo stands in for the helper: it prints what it was given.
    const HelperRun r = runClient({QStringLiteral("--type=renderer"), QStringLiteral("--lang=zh-CN")},
                                  QStringLiteral("/bin/echo"), dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("--type=renderer --lang=zh-CN\n"));
    // No message log, no settings: the client never started.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("log.txt"))));
    EXPECT_FALSE(QDir(dir.file(QStringLiteral("data"))).exists());

    // A helper that cannot be run ends the process with a failure.
    const HelperRun missing = runClient({QStringLiteral("--type"), QStringLiteral("utility")},
                                        dir.file(QStringLiteral("no-such-helper")), dir.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("log.txt"))));
}

// This program runs on the offscreen platform, where the engine cannot draw:
// the view is requested but the engine never starts, and nothing breaks.
TEST(BrowserWithoutDisplay, ViewIsRequestedButTheEngineNeverStarts) {
    MessageCapture log;
    BrowserWebView view;
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    int inited = 0;
    QObject::connect(&view, &BrowserWebView::inited, [&] { ++inited; });
    view.loadUrl(QUrl(QStringLiteral("https://account.vevodu.test/pass/serviceLogin")));
    view.resize(400, 300);
    view.show();
    view.registerScript(QStringLiteral("1"));
    view.runScript(QStringLiteral("1"));
    spinFor(100);
    EXPECT_EQ(inited, 1);
    EXPECT_EQ(view.state(), BrowserWebView::CreationRequested);
    EXPECT_EQ(view.page(), nullptr);
    EXPECT_FALSE(BrowserEngine::isInitialized());
    EXPECT_TRUE(log.contains(QStringLiteral("platform cannot show pages")));
}

}  // namespace
