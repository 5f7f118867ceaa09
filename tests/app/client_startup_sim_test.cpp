// The client's executable started against the simulator: the message log,
// the structured log, the settings directory and the configuration
// documents fetched over verified TLS.
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "utils/client_utility.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The binary lies under the build tree named by ULO_BINARY_DIR; if that variable is unset, the
// path starts at /bin.
QString executable() {
    return qEnvironmentVariable("ULO_BINARY_DIR") + QStringLiteral("/bin/ulocamera");
}

// Re-reads the whole file every 100 ms, so text appended between polls is still found; false once
// ms, 60 seconds by default, have passed.
bool waitForText(const QString& path, const QString& text, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (ClientUtility::readFileText(path).contains(text)) return true;
        QThread::msleep(100);
    }
    return false;
}

}  // namespace

TEST(ClientStartup, LoadsItsConfigurationFromTheSimulatorAndWritesBothLogs) {
    SimProcess sim({QStringLiteral("--no-cameras")});
    ASSERT_TRUE(sim.isReady()) << qPrintable(sim.error());
    TempWorkDir dir;

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // offscreen lets the window come up with no display. XDG_DATA_HOME moves the client's data
    // directory under the temporary directory, where the checks below read data/vevodu/ULOCamera.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(dir.path());
    // The client's output is forwarded to the test's own, so a failing run shows what the client
    // printed.
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(executable(), {QStringLiteral("--deployment"), sim.deploymentPath()});
    ASSERT_TRUE(client.waitForStarted(10000));

    const QString log = dir.file(QStringLiteral("log.txt"));
    // With no cached account the window comes up on the sign-in view.
    EXPECT_TRUE(waitForText(dir.file(QStringLiteral("data/vevodu/ULOCamera/Log/ulocamera.log")),
                            QStringLiteral("setVisible login_view")));
    // The sign-in view only marks the point where start-up has finished; the client is then
    // killed, and the checks read what it had written by then.
    client.kill();
    client.waitForFinished(10000);

    const QString text = ClientUtility::readFileText(log);
    EXPECT_TRUE(text.startsWith(QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("there are 8 devices in p2p_type"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("load countries, count = 8")));
    EXPECT_FALSE(text.contains(QStringLiteral("send get request failed")));
    // The configuration documents are saved in the working directory under these names; non-empty
    // files show the downloads succeeded.
    EXPECT_FALSE(ClientUtility::readFileBytes(dir.file(QStringLiteral("country.dll"))).isEmpty());
    EXPECT_FALSE(ClientUtility::readFileBytes(dir.file(QStringLiteral("device_profile.dll"))).isEmpty());

    const QString data = dir.file(QStringLiteral("data/vevodu/ULOCamera"));
    EXPECT_TRUE(QDir(data + QStringLiteral("/Config")).exists());
    const QString structured = ClientUtility::readFileText(data + QStringLiteral("/Log/ulocamera.log"));
    EXPECT_TRUE(structured.contains(QStringLiteral("init log4cplus success"))) << qPrintable(structured);
    EXPECT_TRUE(structured.contains(QStringLiteral("request client config success, save to local, country.dll")));
}
