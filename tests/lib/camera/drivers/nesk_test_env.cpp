/*
 * Supplies what the NESK driver tests share: event-pumping waits, pointing the loader at the built
 * library, a catalogue-backed owner, one simulator environment per process and a collector of Qt
 * messages. SimEnv is built on the first instance() call; each setup step that fails stores its
 * reason in error_ and stops there, and ready() reports whether none did. control() and camera()
 * post commands to the simulator process. A Messages object is the global Qt message handler while
 * it lives, and the static current_ pointer, guarded by currentMutex_, tells the handler where to
 * store each message.
 */
#include "nesk_test_env.h"

#include "camera/cloud/vyot_api.h"
#include "camera/session/meta_types.h"
#include "nesk_loader.h"
#include "utils/client_config.h"
#include "utils/deployment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace nesktest {

// Pumps the event loop in 20 ms slices so queued signals and timers run while polling; done is
// asked once more after the deadline, so a condition met during the last slice still counts.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs events for the whole period, whatever happens in it.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The library is looked for beside the simulator executable, and its path is exported through the
// loader's variable; this must happen before any driver loads the library.
void useBuiltLibrary() {
    const QString lib = QFileInfo(SimProcess::executable()).dir().filePath(QLatin1String(NeskLoader::kFileName));
    qputenv(NeskLoader::kPathVariable, QFile::encodeName(lib));
}

bool Owner::getDeviceProfile(DeviceProfile* out) const {
    return ClientConfig::instance().getDeviceProfile(model_, out);
}

SimEnv& SimEnv::instance() {
    // Created once and never deleted; shutdown() is what releases the simulator and work
    // directory.
    static SimEnv* env = new SimEnv;
    return *env;
}

// Each step returns early on failure with error_ set, so no later step runs against a
// half-prepared environment.
SimEnv::SimEnv() {
    registerCameraMetaTypes();
    workDir_ = new TempWorkDir();
    sim_ = new SimProcess();
    if (!sim_->isReady()) {
        error_ = sim_->error();
        return;
    }
    if (!Deployment::instance().load(sim_->deploymentPath()) || !Deployment::instance().apply()) {
        error_ = QStringLiteral("deployment not loaded");
        return;
    }
    // The configuration is reset and then initialised after the deployment is applied, so it reads
    // that deployment.
    ClientConfig::instance().resetForTest();
    ClientConfig::instance().init();
    QJsonObject session;
    if (sim_->control("POST", QStringLiteral("session"), {}, &session) != 200) {
        error_ = QStringLiteral("no session");
        return;
    }
    VyotApi::setCredentials(session.value(QLatin1String("userId")).toString(),
                            session.value(QLatin1String("serviceToken")).toString(),
                            session.value(QLatin1String("ssecurity")).toString());
}

bool SimEnv::ready() const {
    return error_.isEmpty();
}

QString SimEnv::error() const {
    return error_;
}

int SimEnv::control(const QString& command, const QJsonObject& args) const {
    return sim_->control("POST", command, args);
}

int SimEnv::camera(const QString& did, const QJsonObject& args) const {
    QJsonObject a = args;
    // The camera's did is added to a copy of the arguments.
    a.insert(QStringLiteral("did"), did);
    return sim_->control("POST", QStringLiteral("camera"), a);
}

void SimEnv::shutdown() {
    delete sim_;
    sim_ = nullptr;
    delete workDir_;
    workDir_ = nullptr;
    ClientConfig::instance().resetForTest();
}

Messages* Messages::current_ = nullptr;
std::mutex Messages::currentMutex_;

Messages::Messages() {
    std::lock_guard<std::mutex> lock(currentMutex_);
    // The handler is swapped while currentMutex_ is held; the destructor restores the previous
    // handler before clearing current_.
    current_ = this;
    previous_ = qInstallMessageHandler(&Messages::handler);
}

Messages::~Messages() {
    qInstallMessageHandler(previous_);
    std::lock_guard<std::mutex> lock(currentMutex_);
    current_ = nullptr;
}

bool Messages::contains(const QString& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const QString& m : all_)
        if (m.contains(text)) return true;
    return false;
}

void Messages::handler(QtMsgType, const QMessageLogContext&, const QString& msg) {
    std::lock_guard<std::mutex> lock(currentMutex_);
    // With no collector alive the message is dropped, not passed to the previous handler.
    if (!current_) return;
    std::lock_guard<std::mutex> inner(current_->mutex_);
    current_->all_ << msg;
}

}  // namespace nesktest
