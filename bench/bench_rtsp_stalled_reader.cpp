// The memory the RTSP sharing server holds for a reader that stops reading
// its TCP connection: one camera (640x360, 25 fps, with sound) shared to a
// reader that keeps up, for a baseline, then a second reader that takes its
// input at a hundredth of the stream's pace. The resident set is sampled
// each second; GStreamer's server keeps a bounded backlog per TCP reader and
// drops a reader whose backlog grows past it, so the set levels off.
//
//   ulo_bench_rtsp_stalled_reader [SECONDS]
//
// Output: "rss_baseline_mb <mb>", "rss_stalled_peak_mb <mb>",
// "rss_stalled_end_mb <mb>", "stalled_reader_dropped yes|no" and
// "steady_reader_ok yes|no".

#include "sharing/rtsp_share_server.h"
#include "test_camera_provider.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

double rssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

QProcess* reader(const QString& url, const QStringList& extra, int seconds) {
    auto* p = new QProcess;
    p->start(QStringLiteral("ffmpeg"),
             QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error")} + extra +
                 QStringList{QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"), QStringLiteral("-i"), url,
                             QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-f"),
                             QStringLiteral("null"), QStringLiteral("-")});
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
    QTemporaryDir dir;
    QString error;
    if (!TestCameraProvider::makeClips(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TestCameraProvider provider;
    provider.addCamera(QStringLiteral("dev-bench"), {false, 16000, ShareRefusal::None});
    RtspShareServer server(&provider);
    server.setCredentials(QStringLiteral("bench"), QStringLiteral("bench-password"));
    server.setCameras({{QStringLiteral("dev-bench"), QStringLiteral("Bench")}});
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString url = QStringLiteral("rtsp://bench:bench-password@127.0.0.1:%1/bench").arg(server.port());

    // Baseline: one reader that keeps up, for the whole run.
    QProcess* steady = reader(url, {}, 2 * seconds + 10);
    double baseline = 0;
    for (int s = 0; s < seconds; ++s) {
        QThread::sleep(1);
        baseline = rssMb();
    }
    QProcess* stalled = reader(url, {QStringLiteral("-readrate"), QStringLiteral("0.01")}, 3600);
    double peak = 0;
    double end = 0;
    bool dropped = false;
    for (int s = 0; s < seconds; ++s) {
        QThread::sleep(1);
        end = rssMb();
        peak = std::max(peak, end);
        if (stalled->state() == QProcess::NotRunning || stalled->waitForFinished(1)) dropped = true;
    }
    stalled->kill();
    stalled->waitForFinished(5000);
    const bool steadyOk = steady->waitForFinished(60000) && steady->exitCode() == 0;
    std::printf("rss_baseline_mb %.1f\nrss_stalled_peak_mb %.1f\nrss_stalled_end_mb %.1f\n", baseline, peak, end);
    std::printf("stalled_reader_dropped %s\nsteady_reader_ok %s\n", dropped ? "yes" : "no", steadyOk ? "yes" : "no");
    delete stalled;
    delete steady;
    server.stop();
    return steadyOk ? 0 : 1;
}
