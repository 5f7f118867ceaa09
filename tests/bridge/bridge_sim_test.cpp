// ulocamera-bridge as a user runs it: signed in by the account the window
// cached in the Secret Service, sharing the simulator's cameras over RTSP.
#include "page_sign_in.h"
#include "private_keyring.h"
#include "support/sim_client_setup.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"
#include "support/wait_for.h"
#include "vyaccount/credential_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>

#include <memory>
#include <vector>

namespace {

::testing::Environment* const g_keyring = ::testing::AddGlobalTestEnvironment(new PrivateKeyringEnvironment);

const QString kAccountKey = QStringLiteral("account");  // the window's cached record
const QString kFrontDoor = QStringLiteral("1045823301");

QString bridgeExecutable() {
    return QFileInfo(SimProcess::executable()).dir().filePath(QStringLiteral("ulocamera-bridge"));
}

// One run of the bridge, its output collected.
class BridgeProcess {
public:
    BridgeProcess(const SimProcess& sim, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir_.path());
        process_.start(bridgeExecutable(), QStringList{QStringLiteral("--deployment"), sim.deploymentPath()} + args);
    }
    ~BridgeProcess() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    qint64 pid() const { return process_.processId(); }
    void signal(int signalNumber) { ::kill(pid_t(process_.processId()), signalNumber); }
    void write(const QByteArray& input) {
        process_.write(input);
        process_.closeWriteChannel();
    }
    QString out() {
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return out_;
    }
    QString err() {
        err_ += QString::fromUtf8(process_.readAllStandardError());
        return err_;
    }
    bool finished(int ms) {
        return waitFor([&] { return process_.state() == QProcess::NotRunning; }, ms);
    }
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    bool crashed() const { return process_.exitStatus() != QProcess::NormalExit; }
    // "Name: rtsp://..." lines: camera name -> HD address.
    QMap<QString, QString> addresses() {
        QMap<QString, QString> map;
        static const QRegularExpression line(QStringLiteral("^(.+): (rtsp://\\S+)  \\(SD: (rtsp://\\S+)\\)$"),
                                             QRegularExpression::MultilineOption);
        auto it = line.globalMatch(out());
        while (it.hasNext()) {
            const auto m = it.next();
            map.insert(m.captured(1), m.captured(2));
        }
        return map;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString out_;
    QString err_;
};

class BridgeSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim_ = new SimProcess();
        const QString failure = connectClientToSim(*sim_);
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    }
    static void TearDownTestSuite() {
        platform::deinitP2PLibraries();
        delete sim_;
        sim_ = nullptr;
    }

    // Caches the demo account as the window does after its sign-in.
    static void cacheAccount() {
        const PageCookies cookies = signInOnPage(QStringLiteral("demo@vevodu.test"), QStringLiteral("ulo-demo-2026"));
        ASSERT_TRUE(cookies.ok());
        const QJsonObject record{{QStringLiteral("name"), QStringLiteral("Demo")},
                                 {QStringLiteral("uid"), cookies.userId},
                                 {QStringLiteral("pass_token"), cookies.passToken},
                                 {QStringLiteral("user_icon"), QString()}};
        ASSERT_TRUE(CredentialStore::store(kAccountKey, record));
    }

    // The address with the bridge's RTSP credentials, read from the keyring.
    static QString withCredentials(const QString& address) {
        QJsonObject record;
        EXPECT_TRUE(CredentialStore::restore(QStringLiteral("rtsp_share"), &record));
        const QString who = record.value(QLatin1String("user")).toString() + QLatin1Char(':') +
                            record.value(QLatin1String("password")).toString() + QLatin1Char('@');
        QString url = address;
        return url.insert(int(qstrlen("rtsp://")), who);
    }

    static int sessionsOf(const QString& did) {
        QJsonObject reply;
        if (sim_->control("POST", QStringLiteral("camera"), {{QStringLiteral("did"), did}}, &reply) != 200) return -1;
        return reply.value(QLatin1String("sessions")).toInt(-1);
    }

    static SimProcess* sim_;
};

SimProcess* BridgeSimTest::sim_ = nullptr;

// ffprobe's view of a stream: codec type -> its entries.
QMap<QString, QJsonObject> probe(const QString& url, QString* error) {
    QProcess probe;
    probe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"),
         QStringLiteral("-timeout"), QStringLiteral("20000000"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_type,codec_name,width,height,sample_rate"), QStringLiteral("-of"),
         QStringLiteral("json"), url});
    probe.waitForFinished(40000);
    *error = QString::fromUtf8(probe.readAllStandardError());
    const QJsonArray streams =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QLatin1String("streams")).toArray();
    QMap<QString, QJsonObject> map;
    for (const auto& s : streams) map.insert(s.toObject().value(QLatin1String("codec_type")).toString(), s.toObject());
    return map;
}

}  // namespace

// Without a cached account the bridge says in one line what to do and ends
// with an error, before it listens or prints an address.
TEST_F(BridgeSimTest, WithoutACachedAccountItSaysSoInOneLine) {
    CredentialStore::remove(kAccountKey);
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("--list")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        BridgeProcess bridge(*sim_, args);
        ASSERT_TRUE(bridge.finished(30000));
        EXPECT_EQ(bridge.exitCode(), 3);
        EXPECT_EQ(bridge.out(), QString());
        const QStringList lines = bridge.err().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << bridge.err().toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("sign in once with ulocamera")))
            << lines.first().toStdString();
    }
}

// --list signs in, prints every camera's addresses and the user name, never
// the password, and ends.
TEST_F(BridgeSimTest, ListPrintsTheAddressesAndEnds) {
    cacheAccount();
    BridgeProcess bridge(*sim_, {QStringLiteral("--list"), QStringLiteral("--port"), QStringLiteral("18554")});
    ASSERT_TRUE(bridge.finished(60000)) << bridge.out().toStdString();
    EXPECT_EQ(bridge.exitCode(), 0) << bridge.err().toStdString();
    const QMap<QString, QString> addresses = bridge.addresses();
    EXPECT_EQ(addresses.value(QStringLiteral("Front door")), QStringLiteral("rtsp://127.0.0.1:18554/front-door"));
    EXPECT_EQ(addresses.value(QStringLiteral("Hallway")), QStringLiteral("rtsp://127.0.0.1:18554/hallway"));
    EXPECT_TRUE(bridge.out().contains(QStringLiteral("RTSP user: ulocamera"))) << bridge.out().toStdString();
    QJsonObject record;
    ASSERT_TRUE(CredentialStore::restore(QStringLiteral("rtsp_share"), &record));
    const QString password = record.value(QLatin1String("password")).toString();
    EXPECT_GE(password.size(), 16);
    EXPECT_FALSE(bridge.out().contains(password));
    EXPECT_FALSE(bridge.err().contains(password));
}

// A reader gets the camera's stream as the simulator sends it, and two
// readers of one path share one P2P session with the camera.
TEST_F(BridgeSimTest, ReadersGetTheCamerasStreamThroughOneSession) {
    cacheAccount();
    BridgeProcess bridge(
        *sim_, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--linger"), QStringLiteral("1")});
    ASSERT_TRUE(waitFor([&] { return bridge.addresses().size() >= 2; }, 60000))
        << bridge.out().toStdString() << bridge.err().toStdString();
    const QMap<QString, QString> addresses = bridge.addresses();

    struct Case {
        QString camera;
        QString tail;
        QString codec;
        int width;
        int height;
    } cases[] = {
        {QStringLiteral("Front door"), QString(), QStringLiteral("h264"), 1280, 720},
        {QStringLiteral("Hallway"), QStringLiteral("/sd"), QStringLiteral("hevc"), 640, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.camera + c.tail).toStdString());
        QString error;
        const QMap<QString, QJsonObject> streams = probe(withCredentials(addresses.value(c.camera) + c.tail), &error);
        const QJsonObject video = streams.value(QStringLiteral("video"));
        ASSERT_FALSE(video.isEmpty()) << error.toStdString();
        EXPECT_EQ(video.value(QLatin1String("codec_name")).toString(), c.codec);
        EXPECT_EQ(video.value(QLatin1String("width")).toInt(), c.width);
        EXPECT_EQ(video.value(QLatin1String("height")).toInt(), c.height);
        // The camera's sound, decoded and encoded again for the readers.
        EXPECT_EQ(streams.value(QStringLiteral("audio")).value(QLatin1String("sample_rate")).toString(),
                  QStringLiteral("8000"));
    }

    // The linger time over, the camera holds no session for the bridge.
    ASSERT_TRUE(waitFor([&] { return sessionsOf(kFrontDoor) == 0; }, 20000)) << sessionsOf(kFrontDoor);
    const QString url = withCredentials(addresses.value(QStringLiteral("Front door")));
    std::unique_ptr<QProcess> readers[2];
    for (auto& r : readers) {
        r = std::make_unique<QProcess>();
        r->start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"),
                                            QStringLiteral("-i"), url, QStringLiteral("-t"), QStringLiteral("4"),
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    }
    int most = 0;
    waitFor(
        [&] {
            most = std::max(most, sessionsOf(kFrontDoor));
            return readers[0]->state() == QProcess::NotRunning && readers[1]->state() == QProcess::NotRunning;
        },
        40000);
    for (auto& r : readers) {
        EXPECT_EQ(r->state(), QProcess::NotRunning);
        EXPECT_EQ(r->exitCode(), 0) << r->readAllStandardError().toStdString();
    }
    EXPECT_EQ(most, 1);
}

// A camera protected by a pin code is refused (403) until the bridge is
// given its code, which is read from the standard input and kept in the
// Secret Service; then the camera plays. A wrong code is refused too.
TEST_F(BridgeSimTest, APinProtectedCameraPlaysWithTheCodeTheBridgeKeeps) {
    cacheAccount();
    const QString study = QStringLiteral("1045823304");
    struct Case {
        const char* name;
        QByteArray input;  // to --set-pin; empty: none given
        bool plays;
    } cases[] = {
        {"no code", QByteArray(), false},
        {"a wrong code", "1111\n", false},
        {"the camera's code", "2580\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.input.isEmpty()) {
            BridgeProcess setPin(*sim_, {QStringLiteral("--set-pin"), study});
            setPin.write(c.input);
            ASSERT_TRUE(setPin.finished(30000));
            ASSERT_EQ(setPin.exitCode(), 0) << setPin.err().toStdString();
        }
        BridgeProcess bridge(*sim_, {QStringLiteral("--port"), QStringLiteral("0")});
        ASSERT_TRUE(waitFor([&] { return bridge.addresses().contains(QStringLiteral("Study")); }, 60000))
            << bridge.err().toStdString();
        QJsonObject record;
        ASSERT_TRUE(CredentialStore::restore(QStringLiteral("rtsp_share"), &record));
        EXPECT_EQ(record.value(QLatin1String("pins")).toObject().value(study).toString(),
                  QString::fromLatin1(c.input.trimmed()));
        QString error;
        const auto streams = probe(withCredentials(bridge.addresses().value(QStringLiteral("Study"))), &error);
        EXPECT_EQ(streams.contains(QStringLiteral("video")), c.plays) << error.toStdString();
        if (!c.plays) {
            EXPECT_TRUE(error.contains(QStringLiteral("403"))) << error.toStdString();
        }
    }
    // An empty line forgets the code.
    BridgeProcess forget(*sim_, {QStringLiteral("--set-pin"), study});
    forget.write("\n");
    ASSERT_TRUE(forget.finished(30000));
    QJsonObject record;
    ASSERT_TRUE(CredentialStore::restore(QStringLiteral("rtsp_share"), &record));
    EXPECT_FALSE(record.value(QLatin1String("pins")).toObject().contains(study));
}

// SIGTERM and SIGINT end the bridge in order, with its success code and its
// readers' connections closed; a bridge killed outright while a reader is
// connected leaves the port free for the next start.
TEST_F(BridgeSimTest, SignalsEndItCleanlyAndAKilledBridgeLeavesThePortFree) {
    cacheAccount();
    const QString port = QStringLiteral("18557");
    const auto startOnPort = [&](BridgeProcess& bridge) {
        return waitFor([&] { return bridge.addresses().size() >= 2 || bridge.finished(0); }, 60000) &&
               bridge.addresses().size() >= 2;
    };
    // A reader's connection, open while the bridge goes.
    const auto connectReader = [&](QTcpSocket& socket) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port.toUShort());
        if (!socket.waitForConnected(5000)) return false;
        socket.write("OPTIONS rtsp://127.0.0.1:" + port.toLatin1() + "/front-door RTSP/1.0\r\nCSeq: 1\r\n\r\n");
        return socket.waitForReadyRead(10000) && socket.readAll().startsWith("RTSP/1.0 200");
    };
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        BridgeProcess bridge(*sim_, {QStringLiteral("--port"), port});
        ASSERT_TRUE(startOnPort(bridge)) << bridge.err().toStdString();
        QTcpSocket reader;
        ASSERT_TRUE(connectReader(reader));
        bridge.signal(signalNumber);
        ASSERT_TRUE(bridge.finished(20000));
        EXPECT_FALSE(bridge.crashed());
        EXPECT_EQ(bridge.exitCode(), 0) << bridge.err().toStdString();
        EXPECT_TRUE(reader.state() == QAbstractSocket::UnconnectedState || reader.waitForDisconnected(5000));
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        BridgeProcess bridge(*sim_, {QStringLiteral("--port"), port});
        ASSERT_TRUE(startOnPort(bridge)) << bridge.err().toStdString();
        QTcpSocket reader;
        ASSERT_TRUE(connectReader(reader));
        bridge.signal(SIGKILL);
        ASSERT_TRUE(bridge.finished(20000));
        EXPECT_TRUE(reader.state() == QAbstractSocket::UnconnectedState || reader.waitForDisconnected(5000));
    }
}

namespace {

// An ffmpeg reader that decodes a stream and reports the pictures it has
// decoded so far.
class FfmpegReader {
public:
    explicit FfmpegReader(const QString& url) : url_(url) { start(); }
    ~FfmpegReader() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    void start() {
        process_.kill();
        process_.waitForFinished(5000);
        process_.start(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                        QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"), QStringLiteral("-i"), url_,
                        QStringLiteral("-stats_period"), QStringLiteral("0.2"), QStringLiteral("-progress"),
                        QStringLiteral("pipe:1"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        base_ += last_;
        last_ = 0;
    }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }
    // Pictures decoded by this reader and the ones it replaced.
    int pictures() {
        static const QRegularExpression frame(QStringLiteral("frame=(\\d+)"));
        auto it = frame.globalMatch(QString::fromLatin1(process_.readAllStandardOutput()));
        while (it.hasNext()) last_ = std::max(last_, it.next().captured(1).toInt());
        return base_ + last_;
    }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QString url_;
    QProcess process_;
    int base_ = 0;
    int last_ = 0;
};

}  // namespace

// A camera whose frames stop, whose session drops, or that goes offline and
// comes back: a reader gets pictures again without the bridge being
// restarted, on its own connection or, when the stream ended, on a new one.
TEST_F(BridgeSimTest, AReadersPicturesComeBackAfterTheCamerasFaults) {
    cacheAccount();
    BridgeProcess bridge(*sim_, {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(waitFor([&] { return bridge.addresses().size() >= 2; }, 60000)) << bridge.err().toStdString();
    const QString url = withCredentials(bridge.addresses().value(QStringLiteral("Front door")));
    const auto camera = [&](const QJsonObject& args) {
        QJsonObject all = args;
        all.insert(QStringLiteral("did"), kFrontDoor);
        QJsonObject reply;
        return sim_->control("POST", QStringLiteral("camera"), all, &reply);
    };
    struct Case {
        const char* name;
        QJsonObject fault;
        QJsonObject repair;  // empty: the fault mends itself
        bool pauses;         // the reader sees the pictures stop
    } cases[] = {
        {"frames stop",
         {{QStringLiteral("fault"), QStringLiteral("stop_frames")}},
         {{QStringLiteral("fault"), QStringLiteral("stop_frames")}, {QStringLiteral("on"), false}},
         true},
        // The camera's session comes back faster than a reader would notice.
        {"the session drops", {{QStringLiteral("fault"), QStringLiteral("close_sessions")}}, {}, false},
        {"offline and back", {{QStringLiteral("online"), false}}, {{QStringLiteral("online"), true}}, true},
    };
    FfmpegReader reader(url);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitFor([&] { return reader.pictures() >= 25; }, 30000)) << reader.errors().toStdString();
        ASSERT_EQ(camera(c.fault), 200);
        // The pictures stop (the reader sees none for a while, or its stream
        // ends)...
        int seen = reader.pictures();
        QElapsedTimer quiet;
        quiet.start();
        ASSERT_TRUE(!c.pauses || waitFor(
                                     [&] {
                                         const int now = reader.pictures();
                                         if (now != seen) quiet.restart();
                                         seen = now;
                                         return !reader.running() || quiet.elapsed() > 1500;
                                     },
                                     20000));
        if (!c.repair.isEmpty()) {
            ASSERT_EQ(camera(c.repair), 200);
        }
        // ...and come back: on the same connection, or on the reader's next
        // one when the bridge ended the stream.
        const int before = reader.pictures();
        EXPECT_TRUE(waitFor(
            [&] {
                if (!reader.running()) reader.start();
                return reader.pictures() >= before + 25;
            },
            40000))
            << reader.errors().toStdString() << bridge.err().toStdString();
        camera({{QStringLiteral("fault"), QStringLiteral("clear")}});
    }
}

namespace {

// The resident memory of a process, in kB, from /proc/PID/status.
qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

}  // namespace

// A reader that stopped reading and fifty connections that never say a word
// cost the bridge a bounded amount of memory, and another reader of the same
// camera still gets its pictures.
TEST_F(BridgeSimTest, AStalledReaderAndIdleConnectionsNeitherGrowMemoryNorStarveAReader) {
    cacheAccount();
    BridgeProcess bridge(*sim_, {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(waitFor([&] { return bridge.addresses().size() >= 2; }, 60000)) << bridge.err().toStdString();
    const QString address = bridge.addresses().value(QStringLiteral("Front door"));
    const QString url = withCredentials(address);
    const quint16 port = QUrl(address).port();

    // Pictures a reader decodes in eight seconds of the stream.
    qint64 most = 0;
    const auto readFor8s = [&] {
        QProcess reader;
        reader.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"), QStringLiteral("-i"), url,
                      QStringLiteral("-t"), QStringLiteral("8"), QStringLiteral("-progress"), QStringLiteral("pipe:1"),
                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        waitFor(
            [&] {
                most = std::max(most, residentKb(bridge.pid()));
                return reader.state() == QProcess::NotRunning;
            },
            60000);
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        int pictures = 0;
        static const QRegularExpression frame(QStringLiteral("frame=(\\d+)"));
        auto it = frame.globalMatch(QString::fromLatin1(reader.readAllStandardOutput()));
        while (it.hasNext()) pictures = std::max(pictures, it.next().captured(1).toInt());
        return pictures;
    };
    const int alone = readFor8s();
    ASSERT_GT(alone, 0);

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(idle.back()->waitForConnected(5000)) << i;
    }
    // A reader that plays, then never reads again: stopped in its tracks.
    FfmpegReader stalled(url);
    ASSERT_TRUE(waitFor([&] { return stalled.pictures() >= 10; }, 30000)) << stalled.errors().toStdString();
    const qint64 before = residentKb(bridge.pid());
    ASSERT_GT(before, 0);
    most = before;
    ::kill(pid_t(stalled.pid()), SIGSTOP);
    const int beside = readFor8s();
    ::kill(pid_t(stalled.pid()), SIGCONT);
    // As many pictures as alone, give or take the wait for a key frame at the
    // start of the stream.
    EXPECT_GE(beside, alone * 3 / 4) << alone;
    // Generous: what a few seconds of one camera's stream would take, not
    // what a growing queue for the stalled reader would.
    EXPECT_LT(most - before, 48 * 1024) << before << " kB, then " << most << " kB";
    for (auto& socket : idle) EXPECT_NE(socket->state(), QAbstractSocket::UnconnectedState);
}
