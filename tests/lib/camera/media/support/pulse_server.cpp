/*
 * Runs a private pulseaudio daemon in a temporary directory, records its null sink's monitor, and
 * makes or measures test tones. PulseServer::start sets this process's environment so that every
 * later PulseAudio client here reaches that daemon, so it has to run before any client is created.
 * MonitorRecorder then runs parec on the kSink monitor and writes raw samples to a file that
 * samples() reads back at any time. analyseTone measures such recordings. sinePcm and alawFromPcm
 * make the matching input, the second by way of sox.
 */
#include "lib/camera/media/support/pulse_server.h"

#include "lib/camera/media/support/media_fixtures.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <cmath>
#include <cstdint>
#include <vector>

namespace media_test {

// Asks the daemon to stop and waits up to 10 s, then kills it and waits up to 5 s more.
PulseServer::~PulseServer() {
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

QString PulseServer::socketPath() const {
    return dir_.filePath(QStringLiteral("native"));
}

// Every failure writes a reason to *error, so error must not be null. With "autospawn = no" in
// client.conf, a client that finds no daemon fails instead of starting its own.
bool PulseServer::start(QString* error) {
    if (!dir_.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    const QString runtime = dir_.path();
    QFile conf(dir_.filePath(QStringLiteral("client.conf")));
    if (!conf.open(QIODevice::WriteOnly) || conf.write("autospawn = no\n") <= 0) {
        *error = QStringLiteral("cannot write client.conf");
        return false;
    }
    conf.close();

    // This process's clients (Qt Multimedia, pactl, parec) talk to this daemon only.
    qputenv("PULSE_RUNTIME_PATH", runtime.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // The daemon creates this socket only after it loads the native protocol module below, so the
    // path is set before the daemon exists.
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socketPath()).toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", conf.fileName().toLocal8Bit());
    qputenv("PULSE_COOKIE", dir_.filePath(QStringLiteral("cookie")).toLocal8Bit());

    // systemEnvironment() is read after the qputenv calls, so the daemon inherits the PULSE_*
    // settings as well. Only the daemon gets HOME pointed at the temporary directory.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), runtime);
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    // Stdout and stderr go to daemon.log, whose tail is reported if the daemon never answers.
    daemon_.setStandardOutputFile(dir_.filePath(QStringLiteral("daemon.log")));
    daemon_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=20"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                   QStringLiteral("--load=module-null-sink sink_name=%1 rate=48000").arg(QLatin1String(kSink)),
                   QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socketPath())});
    if (!daemon_.waitForStarted(20000)) {
        *error = QStringLiteral("pulseaudio did not start: ") + daemon_.errorString();
        return false;
    }
    // Polls every 100 ms for up to 30 s and stops early if the daemon exits. The daemon counts as
    // ready only once the socket file exists and pactl can make the null sink the default.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (daemon_.state() == QProcess::NotRunning) break;
        if (QFileInfo::exists(socketPath()) &&
            runTool(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QLatin1String(kSink)}, nullptr,
                    10000))
            return true;
        QThread::msleep(100);
    }
    QFile log(dir_.filePath(QStringLiteral("daemon.log")));
    log.open(QIODevice::ReadOnly);
    *error = QStringLiteral("pulseaudio does not answer: ") + QString::fromLocal8Bit(log.readAll().right(2000));
    return false;
}

MonitorRecorder::MonitorRecorder(int sampleRate) : rate_(sampleRate) {}

MonitorRecorder::~MonitorRecorder() {
    stop();
}

// parec records the monitor as raw mono s16le at rate_, with 20 ms latency, into monitor.raw. Its
// stderr goes to parec.log.
bool MonitorRecorder::start(QString* error) {
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("monitor.raw")));
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("parec.log")));
    process_.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("%1.monitor").arg(QLatin1String(PulseServer::kSink)),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate_),
                    QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    if (!process_.waitForStarted(20000)) {
        *error = QStringLiteral("parec did not start: ") + process_.errorString();
        return false;
    }
    // Wait for the stream to be connected: parec writes as soon as it records.
    const QDeadlineTimer deadline(20000);
    // Start counts as done once parec has written any data. If the 20 s deadline passes first,
    // start still returns true.
    while (!deadline.hasExpired() && QFileInfo(dir_.filePath(QStringLiteral("monitor.raw"))).size() == 0) {
        if (process_.state() == QProcess::NotRunning) {
            *error = QStringLiteral("parec ended");
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

QByteArray MonitorRecorder::samples() const {
    QFile f(dir_.filePath(QStringLiteral("monitor.raw")));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray all = f.readAll();
    // Drops a trailing odd byte so that only whole 16-bit samples are returned. For example, 7
    // bytes become 6.
    all.truncate(all.size() & ~1);
    return all;
}

void MonitorRecorder::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

// Splits the samples into 5 ms windows. At 48000 Hz that is 240 samples per window, and leftover
// samples past the last whole window are ignored. If there is less than one window, or no window
// is louder than silenceRms, the default report is returned with found false.
ToneReport analyseTone(const QByteArray& s16, int sampleRate, double silenceRms) {
    ToneReport report;
    const auto* s = reinterpret_cast<const int16_t*>(s16.constData());
    const int n = s16.size() / 2;
    const int window = sampleRate / 200;  // 5 ms
    if (window <= 0 || n < window) return report;
    const int windows = n / window;
    std::vector<bool> active(std::size_t(windows), false);
    for (int w = 0; w < windows; ++w) {
        double sum = 0;
        for (int i = 0; i < window; ++i) {
            const double v = s[w * window + i];
            sum += v * v;
        }
        active[std::size_t(w)] = std::sqrt(sum / window) > silenceRms;
    }
    int first = -1;
    int last = -1;
    for (int w = 0; w < windows; ++w)
        if (active[std::size_t(w)]) {
            if (first < 0) first = w;
            last = w;
        }
    if (first < 0) return report;
    report.found = true;
    int run = 0;
    int longest = 0;
    // run counts consecutive silent windows between the first and last active ones, and resets on
    // each active window. Three silent windows in a row give longestGapMs = 15.
    for (int w = first; w <= last; ++w) {
        run = active[std::size_t(w)] ? 0 : run + 1;
        longest = qMax(longest, run);
    }
    report.longestGapMs = longest * 5.0;
    // Measure inside the stretch, away from its fading edges.
    const int begin = (first + 2) * window;
    const int end = (last - 1) * window;
    report.activeSeconds = double(last - first + 1) * window / sampleRate;
    // If the span is shorter than 100 ms (sampleRate/10 samples), rms and frequency stay 0.
    if (end - begin < sampleRate / 10) return report;
    double sum = 0;
    int crossings = 0;
    for (int i = begin; i < end; ++i) {
        sum += double(s[i]) * s[i];
        if (i > begin && ((s[i - 1] < 0) != (s[i] < 0))) ++crossings;
    }
    report.rms = std::sqrt(sum / (end - begin));
    // Each sine cycle crosses zero twice. For example, 880 crossings in 0.5 s give 880 Hz.
    report.frequency = crossings / 2.0 / (double(end - begin) / sampleRate);
    return report;
}

// Produces n = int(sampleRate * seconds) samples, written low byte first (little-endian).
QByteArray sinePcm(int sampleRate, double frequency, double seconds, double amplitude) {
    const int n = int(sampleRate * seconds);
    QByteArray out(n * 2, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    for (int i = 0; i < n; ++i) {
        const auto v = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / sampleRate)));
        p[2 * i] = uint8_t(uint16_t(v) & 0xff);
        p[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return out;
}

// Writes the PCM to a temporary file. sox then converts it from raw signed 16-bit little-endian
// mono to raw A-law at the same rate, one byte per sample. Any failure returns an empty array.
QByteArray alawFromPcm(const QByteArray& pcm, int sampleRate) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.s16"));
    const QString out = dir.filePath(QStringLiteral("out.al"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(pcm) != pcm.size()) return QByteArray();
    f.close();
    const QString rate = QString::number(sampleRate);
    if (!runTool(QStringLiteral("sox"), {QStringLiteral("-t"),     QStringLiteral("raw"), QStringLiteral("-e"),
                                         QStringLiteral("signed"), QStringLiteral("-b"),  QStringLiteral("16"),
                                         QStringLiteral("-L"),     QStringLiteral("-r"),  rate,
                                         QStringLiteral("-c"),     QStringLiteral("1"),   in,
                                         QStringLiteral("-t"),     QStringLiteral("raw"), QStringLiteral("-e"),
                                         QStringLiteral("a-law"),  QStringLiteral("-r"),  rate,
                                         QStringLiteral("-c"),     QStringLiteral("1"),   out}))
        return QByteArray();
    QFile r(out);
    if (!r.open(QIODevice::ReadOnly)) return QByteArray();
    return r.readAll();
}

}  // namespace media_test
