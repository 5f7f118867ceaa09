/*
 * Drives the RTSP share server end to end with ffprobe, ffmpeg and gst-launch-1.0 run as processes
 * against it on loopback. Each test gets a fresh server over a TestCameraProvider with five
 * cameras: garden (H.264 with AAC sound), porch (HEVC, silent), and three that are refused as
 * offline, asleep or pin-protected. The clips are made once for the suite. The server's clock
 * reads the fixture's now_, so tests move the throttle's time by hand. Opens and closes counted by
 * the provider show how readers share streams.
 */
#include "sharing/rtsp_share_server.h"

#include "support/message_capture.h"
#include "support/wait_for.h"
#include "test_camera_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

const QString kUser = QStringLiteral("viewer");
const QString kPassword = QStringLiteral("c0rrect-h0rse");

// finished is false when the process did not start or ran past its timeout.
struct ClientRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a client program to its end (killed after timeoutMs).
ClientRun run(const QString& program, const QStringList& args, int timeoutMs = 30000) {
    QProcess p;
    p.start(program, args);
    ClientRun r;
    // Five seconds to start, then the caller's timeout for the whole run.
    r.finished = p.waitForStarted(5000) && p.waitForFinished(timeoutMs);
    // A run that timed out is killed and reaped so its output can still be read.
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    // A crashed or killed process has no meaningful exit code, so -1 stands for it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

class RtspShareServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clipDir_ = new QTemporaryDir;
        // makeClips may fail without a message; "no clips" makes sure SetUp still sees the
        // failure.
        if (!TestCameraProvider::makeClips(clipDir_->path(), &clipError_) && clipError_.isEmpty())
            clipError_ = QStringLiteral("no clips");
    }
    static void TearDownTestSuite() {
        delete clipDir_;
        clipDir_ = nullptr;
    }

    void SetUp() override {
        // Every test then fails with the clip error instead of running against missing media.
        ASSERT_TRUE(clipError_.isEmpty()) << clipError_.toStdString();
        provider_.addCamera(QStringLiteral("dev-garden"), {false, 16000, ShareRefusal::None});
        provider_.addCamera(QStringLiteral("dev-porch"), {true, 0, ShareRefusal::None});
        provider_.addCamera(QStringLiteral("dev-attic"), {false, 0, ShareRefusal::Offline});
        provider_.addCamera(QStringLiteral("dev-nursery"), {false, 0, ShareRefusal::Asleep});
        provider_.addCamera(QStringLiteral("dev-study"), {false, 0, ShareRefusal::PinProtected});
        server_ = std::make_unique<RtspShareServer>(&provider_);
        server_->setCredentials(kUser, kPassword);
        // After the last reader leaves, the stream stays open this long;
        // ReadersShareOneOpenClosedAfterTheLinger checks it.
        server_->setLingerMs(1500);
        server_->setClock([this] { return now_.load(); });
        // A first delay of 1 s, doubled per failure, capped at 60 s.
        server_->setFailureDelays(1000, 60000);
        // Requests name a camera by its lower-cased name (/garden) or by /did/ and its device id,
        // with /sd asking for the lower quality.
        server_->setCameras({{QStringLiteral("dev-garden"), QStringLiteral("Garden")},
                             {QStringLiteral("dev-porch"), QStringLiteral("Porch")},
                             {QStringLiteral("dev-attic"), QStringLiteral("Attic")},
                             {QStringLiteral("dev-nursery"), QStringLiteral("Nursery")},
                             {QStringLiteral("dev-study"), QStringLiteral("Study")}});
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        ASSERT_GT(server_->port(), 0);
    }

    void TearDown() override { server_.reset(); }

    QString url(const QString& path, const QString& user = kUser, const QString& password = kPassword) const {
        // An empty user leaves out "user:password@" so clients can pass credentials some other
        // way.
        const QString who = user.isEmpty() ? QString() : user + QLatin1Char(':') + password + QLatin1Char('@');
        return QStringLiteral("rtsp://") + who + QStringLiteral("127.0.0.1:%1").arg(server_->port()) + path;
    }

    // ffprobe's view of the streams: codec type -> the stream's entries.
    QMap<QString, QJsonObject> probe(const QString& url, const QString& transport, ClientRun* result = nullptr) {
        // ffmpeg's rtsp timeout is in microseconds, so 10000000 is 10 s.
        const ClientRun r =
            run(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rtsp_transport"), transport,
                 QStringLiteral("-timeout"), QStringLiteral("10000000"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_type,codec_name,width,height,r_frame_rate"), QStringLiteral("-of"),
                 QStringLiteral("json"), url});
        if (result) *result = r;
        QMap<QString, QJsonObject> streams;
        const QJsonArray list =
            QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("streams")).toArray();
        // Keyed by codec type, so a second stream of the same type would replace the first.
        for (const auto& s : list)
            streams.insert(s.toObject().value(QStringLiteral("codec_type")).toString(), s.toObject());
        return streams;
    }

    static QTemporaryDir* clipDir_;
    static QString clipError_;
    TestCameraProvider provider_;
    std::atomic<qint64> now_{1000000};
    std::unique_ptr<RtspShareServer> server_;
};

QTemporaryDir* RtspShareServerTest::clipDir_ = nullptr;
QString RtspShareServerTest::clipError_;

TEST_F(RtspShareServerTest, FfprobeReadsCodecSizeRateAndSound) {
    struct Case {
        QString path;
        QString transport;
        QString codec;
        bool sound;
    };
    // Both transports and both path forms, plus one /sd path.
    const Case cases[] = {
        {QStringLiteral("/garden"), QStringLiteral("tcp"), QStringLiteral("h264"), true},
        {QStringLiteral("/garden"), QStringLiteral("udp"), QStringLiteral("h264"), true},
        {QStringLiteral("/did/dev-porch"), QStringLiteral("tcp"), QStringLiteral("hevc"), false},
        {QStringLiteral("/porch/sd"), QStringLiteral("udp"), QStringLiteral("hevc"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + QLatin1Char(' ') + c.transport).toStdString());
        ClientRun r;
        const auto streams = probe(url(c.path), c.transport, &r);
        ASSERT_TRUE(streams.contains(QStringLiteral("video"))) << r.err.toStdString();
        const QJsonObject video = streams.value(QStringLiteral("video"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), c.codec);
        // Every clip is expected at 640x360 and 25 frames per second.
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 640);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 360);
        EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("25/1"));
        EXPECT_EQ(streams.contains(QStringLiteral("audio")), c.sound);
        if (c.sound) {
            EXPECT_EQ(streams.value(QStringLiteral("audio")).value(QStringLiteral("codec_name")).toString(),
                      QStringLiteral("aac"));
        }
    }
}

TEST_F(RtspShareServerTest, FfmpegDecodesFiveSecondsWithoutAnError) {
    for (const QString& path : {QStringLiteral("/garden"), QStringLiteral("/porch")}) {
        const ClientRun r =
            run(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                 QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"), QStringLiteral("-timeout"),
                 QStringLiteral("10000000"), QStringLiteral("-i"), url(path), QStringLiteral("-t"), QStringLiteral("5"),
                 QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        EXPECT_TRUE(r.finished) << path.toStdString();
        EXPECT_EQ(r.exitCode, 0) << path.toStdString();
        // At -v error, any stderr output at all means a decoding problem.
        EXPECT_EQ(r.err.trimmed(), QString()) << path.toStdString();
    }
}

TEST_F(RtspShareServerTest, GstLaunchReadsH264AndH265) {
    struct Case {
        QString path;
        QString depay;
    };
    const Case cases[] = {{QStringLiteral("/garden"), QStringLiteral("rtph264depay")},
                          {QStringLiteral("/porch"), QStringLiteral("rtph265depay")}};
    for (const Case& c : cases) {
        // The depayloader links only to a stream of its codec; the sink tells
        // of every picture it takes (-v), and the run ends at the fiftieth.
        const QString pipeline = QStringLiteral(
                                     "rtspsrc location=%1 user-id=%2 user-pw=%3 protocols=tcp ! %4 ! "
                                     "fakesink num-buffers=50 silent=false")
                                     .arg(url(c.path, QString()), kUser, kPassword, c.depay);
        const ClientRun r = run(QStringLiteral("gst-launch-1.0"),
                                QStringList{QStringLiteral("-v")} + pipeline.split(QLatin1Char(' ')), 20000);
        EXPECT_TRUE(r.finished) << c.path.toStdString();
        // Read are the fifty pictures. What the client says while it winds
        // down after them (its PAUSE may find the connection already closed)
        // is not part of reading.
        const int pictures = int(r.out.count(QStringLiteral("last-message = chain")));
        EXPECT_EQ(pictures, 50) << c.path.toStdString() << " exit " << r.exitCode << r.err.toStdString();
    }
}

TEST_F(RtspShareServerTest, ReadersShareOneOpenClosedAfterTheLinger) {
    // The readers run at once, each for 3 s, owned by unique_ptr so they are deleted at the end.
    auto reader = [this](const QString& path) {
        auto* p = new QProcess;
        p->start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"),
                                            QStringLiteral("-i"), url(path), QStringLiteral("-t"), QStringLiteral("3"),
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        return std::unique_ptr<QProcess>(p);
    };
    // Two readers of the path and one by device id: one stream.
    auto a = reader(QStringLiteral("/garden"));
    auto b = reader(QStringLiteral("/garden"));
    auto c = reader(QStringLiteral("/did/dev-garden"));
    for (QProcess* p : {a.get(), b.get(), c.get()}) {
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // Two readers of /garden and one of /did/dev-garden share a single open.
    EXPECT_EQ(provider_.opens(QStringLiteral("dev-garden")), 1);
    // Checked right after the readers end, within the 1.5 s linger.
    EXPECT_EQ(provider_.closes(QStringLiteral("dev-garden")), 0) << "closed before the linger";
    EXPECT_TRUE(waitFor([this] { return provider_.closes(QStringLiteral("dev-garden")) == 1; }, 15000));
    // No reader asked for /sd, so only the full-quality stream was opened.
    EXPECT_EQ(provider_.opens(QStringLiteral("dev-garden"), ShareQuality::Sd), 0);

    // A reader after the close opens the stream again.
    ClientRun r;
    EXPECT_TRUE(probe(url(QStringLiteral("/garden")), QStringLiteral("tcp"), &r).contains(QStringLiteral("video")))
        << r.err.toStdString();
    EXPECT_EQ(provider_.opens(QStringLiteral("dev-garden")), 2);
}

TEST_F(RtspShareServerTest, StrangersLearnNothing) {
    struct Case {
        QString path;
        QString user;
        QString password;
    };
    // No credentials, a wrong password and an unknown user each get 401 for both a real path and a
    // missing one, so the answer never tells which paths exist.
    const Case cases[] = {
        {QStringLiteral("/garden"), QString(), QString()},
        {QStringLiteral("/no-such-camera"), QString(), QString()},
        {QStringLiteral("/garden"), kUser, QStringLiteral("wrong")},
        {QStringLiteral("/no-such-camera"), kUser, QStringLiteral("wrong")},
        {QStringLiteral("/garden"), QStringLiteral("someone"), kPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + QLatin1Char(' ') + c.user + QLatin1Char(':') + c.password).toStdString());
        ClientRun r;
        const auto streams = probe(url(c.path, c.user, c.password), QStringLiteral("tcp"), &r);
        EXPECT_TRUE(streams.isEmpty());
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("401 Unauthorized"))) << r.err.toStdString();
        // An hour is far beyond the 60 s cap set in SetUp.
        now_ += 3600 * 1000;  // past any delay the failure earned
    }
    // No refused request opened the camera.
    EXPECT_EQ(provider_.opens(QStringLiteral("dev-garden")), 0);
    // With the credentials, a missing path is just missing.
    ClientRun r;
    EXPECT_TRUE(probe(url(QStringLiteral("/no-such-camera")), QStringLiteral("tcp"), &r).isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("404 Not Found"))) << r.err.toStdString();
}

TEST_F(RtspShareServerTest, RepeatedWrongPasswordsAreSlowedDown) {
    MessageCapture log;
    auto probeWith = [this](const QString& password) {
        ClientRun r;
        const bool read = probe(url(QStringLiteral("/garden"), kUser, password), QStringLiteral("tcp"), &r)
                              .contains(QStringLiteral("video"));
        return read;
    };
    // Time T: the failure blocks until T+1000; at T+1000 guess-2 fails and blocks until T+3000, so
    // the right password at T+2000 is refused and at T+3000 accepted.
    EXPECT_FALSE(probeWith(QStringLiteral("guess-1")));  // waits 1 s from here
    now_ += 1000;
    EXPECT_FALSE(probeWith(QStringLiteral("guess-2")));  // then 2 s
    now_ += 1000;
    EXPECT_FALSE(probeWith(kPassword)) << "even the right password waits out the delay";
    now_ += 1000;
    EXPECT_TRUE(probeWith(kPassword));
    // Only the two wrong guesses are logged; the refusal during the delay is not logged as wrong
    // credentials, nor does it lengthen the delay, or the last try would fail.
    EXPECT_EQ(log.count(QStringLiteral("rtsp share: wrong credentials from 127.0.0.1")), 2);
    EXPECT_FALSE(log.contains(kPassword));
}

TEST_F(RtspShareServerTest, UnavailableCameraGetsAClearErrorAndOneLogLine) {
    struct Case {
        QString path;
        QString deviceId;
        QString status;
        QString reason;
    };
    // Offline and asleep give 503, pin-protected gives 403; each logs one "not shared" line naming
    // the reason.
    const Case cases[] = {
        {QStringLiteral("/attic"), QStringLiteral("dev-attic"), QStringLiteral("503 Service Unavailable"),
         QStringLiteral("offline")},
        {QStringLiteral("/nursery/sd"), QStringLiteral("dev-nursery"), QStringLiteral("503 Service Unavailable"),
         QStringLiteral("asleep")},
        {QStringLiteral("/study"), QStringLiteral("dev-study"), QStringLiteral("403 Forbidden"),
         QStringLiteral("pin code")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        MessageCapture log;
        ClientRun r;
        EXPECT_TRUE(probe(url(c.path), QStringLiteral("tcp"), &r).isEmpty());
        EXPECT_TRUE(r.err.contains(c.status)) << r.err.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("rtsp share: ") + c.path + QStringLiteral(" not shared")), 1);
        EXPECT_TRUE(log.contains(c.reason));
        // Told to close at once, so that the next reader asks afresh.
        const ShareQuality q = c.path.endsWith(QLatin1String("/sd")) ? ShareQuality::Sd : ShareQuality::Hd;
        EXPECT_EQ(provider_.opens(c.deviceId, q), 1);
        EXPECT_EQ(provider_.closes(c.deviceId, q), 1);
    }
}

TEST_F(RtspShareServerTest, ReaderThatStopsReadingHoldsUpNoOther) {
    // This reader takes its input at a twentieth of the stream's pace, so its
    // TCP connection backs up on the server.
    QProcess slow;
    slow.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-readrate"),
                QStringLiteral("0.05"), QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"), QStringLiteral("-i"),
                url(QStringLiteral("/garden")), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_TRUE(slow.waitForStarted(5000));
    // The slow reader must hold the stream open before the second one joins it.
    ASSERT_TRUE(waitFor([this] { return provider_.opens(QStringLiteral("dev-garden")) == 1; }, 10000));
    // Lets the slow reader's connection back up before the second reader starts.
    spinFor(3000);
    const ClientRun r = run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rtsp_transport"),
         QStringLiteral("tcp"), QStringLiteral("-i"), url(QStringLiteral("/garden")), QStringLiteral("-t"),
         QStringLiteral("5"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        20000);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.trimmed(), QString());
    // The slow reader was given no -t, so it runs until killed.
    slow.kill();
    slow.waitForFinished(5000);
}

}  // namespace
