// Tiles of the main window against the simulator's cloud, account service and
// cameras: what a tile shows and plays when the account or a camera changes
// while the program runs.
#include "app/tile/camera_tile.h"
#include "app/tile/camera_tile_view.h"
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/share_dialog.h"
#include "app/window/window_share.h"
#include "camera/media/audio_device.h"
#include "camera/session/camera_session.h"
#include "camera/session/meta_types.h"
#include "lib/camera/media/support/pulse_server.h"
#include "private_keyring.h"
#include "sharing/share_slug.h"
#include "support/message_capture.h"
#include "support/sim_client_setup.h"
#include "support/wait_for.h"
#include "utils/client_config.h"
#include "utils/deployment.h"
#include "vyaccount/credential_store.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

::testing::Environment* const g_keyring = ::testing::AddGlobalTestEnvironment(new PrivateKeyringEnvironment);

// The front door: an older camera of the simulator's catalogue, no pin code.
const QString kFrontDoor = QStringLiteral("1045823301");

class TileWindowSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerCameraMetaTypes();
        // A sound server of the test's own, so that a camera's sound really
        // plays whatever this machine has; before any audio device is asked.
        pulse_ = new media_test::PulseServer;
        QString error;
        if (!pulse_->start(&error)) pulseError_ = error.toStdString();
        sim_ = new SimProcess();
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
        delete pulse_;
        pulse_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sim_->isReady()) << qPrintable(sim_->error());
        ASSERT_TRUE(sim_->control("POST", QStringLiteral("session"), {}, &session_) == 200);
        sim_->clearFaults();
    }
    void TearDown() override {
        sim_->clearFaults();
        sim_->control("POST", QStringLiteral("camera"),
                      {{QStringLiteral("did"), kFrontDoor}, {QStringLiteral("pin_code"), QString()}});
    }
    void startList(MainWindow& w) {
        w.startDeviceList(session_.value(QLatin1String("userId")).toString(),
                          session_.value(QLatin1String("serviceToken")).toString(),
                          session_.value(QLatin1String("ssecurity")).toString());
    }
    // The shown tile of a camera, once its view is built.
    static CameraTile* tileOf(MainWindowUI* ui, const QString& did) {
        CameraTile* tile = nullptr;
        for (CameraTile* t : ui->cameraPage()->tiles())
            if (ui->cameraPage()->clientOf(t) && ui->cameraPage()->clientOf(t)->did() == did) tile = t;
        if (tile && !waitFor([&] { return tile->ui() != nullptr && tile->tileState() == TileState::Stopped; }, 10000))
            return nullptr;
        return tile;
    }
    static void closeWindow(MainWindow& w) {
        w.view()->setConfirmHandler([](const QString&, const QString&) { return 1; });
        w.view()->onClickQuitBtn();
        EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }, 20000));
    }

    static SimProcess* sim_;
    static media_test::PulseServer* pulse_;
    static std::string pulseError_;
    QJsonObject session_;
};
SimProcess* TileWindowSim::sim_ = nullptr;
media_test::PulseServer* TileWindowSim::pulse_ = nullptr;
std::string TileWindowSim::pulseError_;

}  // namespace

// Logging out while a camera plays with sound: the sound stops at once, not
// when the account service gets round to answering the sign-out.
TEST_F(TileWindowSim, LogoutStopsTheSoundBeforeTheServiceAnswers) {
    ASSERT_TRUE(pulseError_.empty()) << pulseError_;
    WindowTestEnv env;
    MessageCapture messages;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    AudioDevice::outputAvailability().store(1);  // sound as on a desktop, whatever this machine has
    MainWindow window;
    window.show();
    startList(window);
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::HasDevice; }, 20000));
    MainWindowUI* ui = window.view();
    CameraTile* tile = tileOf(ui, kFrontDoor);
    ASSERT_NE(tile, nullptr);
    tile->ui()->playButton()->click();
    ASSERT_TRUE(waitFor([&] { return tile->tileState() == TileState::Playing; }, 20000)) << int(tile->tileState());
    tile->findChild<QPushButton*>(QStringLiteral("sound_btn_"))->click();
    const QString prefix = QStringLiteral("camera ") + kFrontDoor;
    ASSERT_TRUE(waitFor([&] { return messages.contains(prefix + QStringLiteral(": audio on")); }));

    ASSERT_TRUE(sim_->setFault({{QStringLiteral("host"), Deployment::instance().accountHost},
                                {QStringLiteral("path"), QStringLiteral("/pass/logout")},
                                {QStringLiteral("mode"), QStringLiteral("hang")}}));
    ui->setConfirmHandler([](const QString&, const QString&) { return 1; });
    // Clicked from the event loop, as a person does: the tiles the click
    // drops are deleted when the loop comes round, not left to an outer one.
    QTimer::singleShot(0, ui, [ui] { ui->onClickLogoutBtn(); });
    EXPECT_TRUE(waitFor([&] { return messages.contains(prefix + QStringLiteral(": audio stopped")); }));
    EXPECT_EQ(ui->status(), MainWindowUI::LoggingOut);  // the sign-out is still unanswered
    sim_->clearFaults();
    AudioDevice::outputAvailability().store(-1);
    ASSERT_TRUE(waitFor([&] { return ui->status() == MainWindowUI::LoginView; }, 30000));
    closeWindow(window);
}

// A pin code set on a camera while the program runs, in the phone app: the
// tile asks for it, whether the list refresh reports it first or a play is
// refused for the want of it, and plays with the code typed.
TEST_F(TileWindowSim, APinCodeSetWhileRunningBringsUpThePinPanel) {
    auto setPin = [&](const QString& pin) {
        return sim_->control("POST", QStringLiteral("camera"),
                             {{QStringLiteral("did"), kFrontDoor}, {QStringLiteral("pin_code"), pin}}) == 200;
    };
    for (const bool listFirst : {true, false}) {
        SCOPED_TRACE(listFirst ? "reported by the list refresh" : "refused without a pin");
        WindowTestEnv env;
        ASSERT_EQ(connectClientToSim(*sim_), QString());
        MainWindow window;
        window.show();
        ASSERT_NE(window.listManager(), nullptr);
        if (listFirst) window.listManager()->setRefreshInterval(300);
        startList(window);
        ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::HasDevice; }, 20000));
        CameraTile* tile = tileOf(window.view(), kFrontDoor);
        ASSERT_NE(tile, nullptr);

        const QString host = QUrl(ClientConfig::instance().apiBaseUrl()).host();
        const QString pass = QStringLiteral("/app/device/devicepass");
        const int passes = sim_->requestCount(host, pass);
        ASSERT_TRUE(setPin(QStringLiteral("1357")));
        if (!listFirst) tile->ui()->playButton()->click();
        EXPECT_TRUE(waitFor([&] { return tile->tileState() == TileState::AuthInput; }, 10000))
            << int(tile->tileState());
        // No replays into the refusal: at most the one play that met it.
        spinFor(300);
        EXPECT_EQ(sim_->requestCount(host, pass), passes + (listFirst ? 0 : 1));
        EXPECT_EQ(tile->tileState(), TileState::AuthInput);

        for (int i = 0; i < 4; ++i)
            QTest::keyClick(tile->findChild<QLineEdit*>(QStringLiteral("lineEditPin%1").arg(i)), "1357"[i]);
        EXPECT_TRUE(waitFor([&] { return tile->tileState() == TileState::Playing; }, 20000)) << int(tile->tileState());

        ASSERT_TRUE(setPin(QString()));
        closeWindow(window);
    }
}

// Sharing on in a window whose tile plays the front door: an RTSP reader of
// that camera gets the tile's stream, over the same P2P session, and the
// tile goes on playing.
TEST_F(TileWindowSim, AReaderOfAPlayingTileSharesItsSession) {
    WindowTestEnv env;
    ASSERT_EQ(connectClientToSim(*sim_), QString());
    MainWindow window;
    window.show();
    startList(window);
    ASSERT_TRUE(waitFor([&] { return window.view()->status() == MainWindowUI::HasDevice; }, 20000));
    MainWindowUI* ui = window.view();
    CameraTile* tile = tileOf(ui, kFrontDoor);
    ASSERT_NE(tile, nullptr);
    tile->ui()->playButton()->click();
    ASSERT_TRUE(waitFor([&] { return tile->tileState() == TileState::Playing; }, 20000)) << int(tile->tileState());
    ASSERT_EQ(tile->effectiveQuality(), VideoQuality::HD);
    auto sessionsOf = [&] {
        QJsonObject reply;
        if (sim_->control("POST", QStringLiteral("camera"), {{QStringLiteral("did"), kFrontDoor}}, &reply) != 200)
            return -1;
        return reply.value(QLatin1String("sessions")).toInt(-1);
    };
    ASSERT_EQ(sessionsOf(), 1);

    ui->share()->setPort(0);
    ShareDialog* dialog = ui->share()->showDialog(&window);
    dialog->findChild<QCheckBox*>(QStringLiteral("share_on_"))->click();
    ASSERT_TRUE(waitFor([&] { return ui->share()->serving(); }, 10000));
    QVector<ShareSlug::Camera> cameras;
    for (CameraSession* s : window.listManager()->cameraClients()) cameras.append({s->did(), s->name()});
    QJsonObject record;
    ASSERT_TRUE(CredentialStore::restore(QStringLiteral("rtsp_share"), &record));
    const QString url =
        QStringLiteral("rtsp://%1:%2@127.0.0.1:%3/%4")
            .arg(record.value(QLatin1String("user")).toString(), record.value(QLatin1String("password")).toString())
            .arg(ui->share()->port())
            .arg(ShareSlug::forCameras(cameras).value(kFrontDoor));

    // The reader runs beside the window's event loop, which feeds it.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rtsp_transport"),
                 QStringLiteral("tcp"), QStringLiteral("-timeout"), QStringLiteral("20000000"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type,codec_name,width,height"),
                 QStringLiteral("-of"), QStringLiteral("json"), url});
    int most = 0;
    int badge = 0;
    QString badgeTip;
    ASSERT_TRUE(waitFor(
        [&] {
            most = std::max(most, sessionsOf());
            if (tile->ui()->shareReaders() > badge) {
                badge = tile->ui()->shareReaders();
                badgeTip = tile->findChild<QLabel*>(QStringLiteral("share_badge_"))->toolTip();
                saveShot(&window, QStringLiteral("share_badge"));
            }
            return probe.state() == QProcess::NotRunning;
        },
        40000));
    const QByteArray errors = probe.readAllStandardError();
    const QJsonArray streams =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QLatin1String("streams")).toArray();
    QJsonObject video;
    for (const auto& s : streams)
        if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String("video")) video = s.toObject();
    EXPECT_EQ(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("h264")) << errors.constData();
    EXPECT_EQ(video.value(QLatin1String("width")).toInt(), 1280);
    EXPECT_EQ(video.value(QLatin1String("height")).toInt(), 720);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(tile->tileState(), TileState::Playing);
    // The tile shows its one reader while it reads, and none once it left.
    EXPECT_EQ(badge, 1);
    EXPECT_TRUE(badgeTip.startsWith(QStringLiteral("Shared: 1 reader"))) << badgeTip.toStdString();
    EXPECT_TRUE(waitFor([&] { return tile->ui()->shareReaders() == 0; }, 10000));

    // Sharing off leaves the tile playing.
    dialog->findChild<QCheckBox*>(QStringLiteral("share_on_"))->click();
    EXPECT_FALSE(ui->share()->serving());
    spinFor(500);
    EXPECT_EQ(tile->tileState(), TileState::Playing);
    EXPECT_EQ(sessionsOf(), 1);
    dialog->close();
    closeWindow(window);
}
