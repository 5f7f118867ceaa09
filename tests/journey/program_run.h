#pragma once

#include <QProcess>
#include <QString>

// One run of the real client (bin/ulocamera of the build tree) against a
// deployment, in a working directory and with a home directory of the
// test's, on the test's display, sound server and session bus (inherited
// from the test's environment). The destructor ends a run still going.
class ProgramRun {
public:
    ProgramRun(const QString& workDir, const QString& home, const QString& deployment);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool start();
    qint64 pid() const { return process_.processId(); }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // Runs the test's event loop until the program has ended or ms passed.
    bool waitForExit(int ms);
    int exitCode() const { return process_.exitCode(); }
    bool crashed() const { return process_.exitStatus() == QProcess::CrashExit; }
    // The end of the program's output and of its log, for a failure message.
    QString outputTail() const;

    static QString executable();

private:
    QString workDir_;
    QString home_;
    QString deployment_;
    QString outputFile_;
    QProcess process_;
};
