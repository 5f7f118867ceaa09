#include "journey/program_run.h"

#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

ProgramRun::ProgramRun(const QString& workDir, const QString& home, const QString& deployment)
    : workDir_(workDir), home_(home), deployment_(deployment) {}

ProgramRun::~ProgramRun() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(15000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString ProgramRun::executable() {
    return qEnvironmentVariable("ULO_BINARY_DIR") + QStringLiteral("/bin/ulocamera");
}

bool ProgramRun::start() {
    QDir().mkpath(workDir_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings, the desktop (screenshots) and caches in the test's home.
    env.insert(QStringLiteral("HOME"), home_);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DESKTOP_DIR"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No accessibility bus of its own: it would outlive the program.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(workDir_);
    outputFile_ = QDir(workDir_).filePath(QStringLiteral("output.txt"));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(outputFile_, QIODevice::Append);
    process_.start(executable(), {QStringLiteral("--deployment"), deployment_});
    return process_.waitForStarted(20000);
}

bool ProgramRun::waitForExit(int ms) {
    return waitFor([this] { return process_.state() == QProcess::NotRunning; }, ms);
}

QString ProgramRun::outputTail() const {
    // What it printed (the embedded browser's part prints), then the end of
    // its own log, which it keeps in its working directory.
    QString tail;
    for (const QString& path : {outputFile_, QDir(workDir_).filePath(QStringLiteral("log.txt"))}) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        tail += QStringLiteral("-- %1:\n").arg(QFileInfo(path).fileName()) +
                QString::fromLocal8Bit(f.readAll().right(3000)) + QLatin1Char('\n');
    }
    return tail;
}
