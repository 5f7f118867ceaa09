// The settings store and the configuration file survive the client being
// killed in the middle of writing them: a helper rewrites both in a loop and
// is killed with SIGKILL after a random number of rounds, again and again;
// after every kill each file is the complete version of the last finished
// round or of the one being written, and the next start reads it.
#include "write_loop_payload.h"

#include "support/temp_work_dir.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <random>

namespace {

QString helperPath() {
    return QStringLiteral(ULO_TEST_BINARY_DIR "/bin/ulo_write_loop");
}

QJsonObject readObject(const QString& path, QString* problem) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot open ") + path;
        return {};
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (!doc.isObject()) *problem = path + QStringLiteral(" is not a complete document: ") + err.errorString();
    return doc.object();
}

TEST(KillDuringWrite, EveryFileIsTheOldOrTheNewCompleteVersion) {
    TempWorkDir work;
    const unsigned seed = 20261212;
    std::printf("kill-during-write seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> roundsBeforeKill(1, 12);

    qint64 lastReported = 0;
    constexpr int kKills = 25;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess helper;
        helper.setWorkingDirectory(work.path());
        helper.start(helperPath(), {work.path()});
        ASSERT_TRUE(helper.waitForStarted(10000)) << qPrintable(helper.errorString());
        const int target = roundsBeforeKill(rng);
        int seen = 0;
        QByteArray out;
        ASSERT_TRUE(waitFor(
            [&] {
                out += helper.readAllStandardOutput();
                seen = out.count('\n');
                return seen >= target || helper.state() != QProcess::Running;
            },
            20000))
            << "helper made no progress";
        ASSERT_EQ(helper.state(), QProcess::Running) << "helper ended: " << helper.exitCode();
        helper.kill();  // SIGKILL: no handler, no flush, wherever it is
        ASSERT_TRUE(helper.waitForFinished(10000));
        out += helper.readAllStandardOutput();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        const qint64 finished = lines.last().toLongLong();
        ASSERT_GT(finished, lastReported);
        lastReported = finished;

        QString problem;
        const QJsonObject store = readObject(work.file(QStringLiteral("Config/app_info")), &problem);
        ASSERT_TRUE(problem.isEmpty()) << qPrintable(problem) << " after kill " << kill;
        const QJsonObject record =
            store.value(QLatin1String("loop")).toObject().value(QLatin1String("record")).toObject();
        const qint64 seq = record.value(QLatin1String("seq")).toInt();
        EXPECT_TRUE(seq == finished || seq == finished + 1) << "store holds round " << seq << ", finished " << finished;
        EXPECT_EQ(record.value(QLatin1String("payload")).toString(), writeLoopPayload(seq))
            << "store round " << seq << " is not that round's record";

        const QJsonObject config = readObject(work.file(QStringLiteral("config.dll")), &problem);
        ASSERT_TRUE(problem.isEmpty()) << qPrintable(problem) << " after kill " << kill;
        const qint64 language = config.value(QLatin1String("language")).toInt();
        EXPECT_TRUE(language == finished || language == finished + 1)
            << "config.dll holds round " << language << ", finished " << finished;
        EXPECT_EQ(config.value(QLatin1String("machineCode")).toString(), QStringLiteral("m%1").arg(language));
        // The next run continues from what the store says.
        lastReported = seq;
    }
    // Killed writes may leave their unfinished temporary copies, never a
    // second file under the real names.
    const QStringList names = QDir(work.file(QStringLiteral("Config"))).entryList(QDir::Files);
    EXPECT_TRUE(names.contains(QStringLiteral("app_info")));
}

}  // namespace
