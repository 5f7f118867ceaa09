/*
 * Starts a private session bus and a gnome-keyring-daemon on it inside a temporary directory, then
 * points DBUS_SESSION_BUS_ADDRESS at that bus until destruction. start runs its steps in a fixed
 * order. It writes the default keyring alias and the bus configuration, launches dbus-daemon and
 * reads its address from standard output, then launches the keyring daemon with an environment
 * confined to the temporary directory and feeds it the unlock password. Finally it polls with
 * dbus-send until the Secret Service name is owned and the default collection is unlocked. Any
 * failure records a message in error_, and the constructor stops whatever was started.
 */
#include "private_keyring.h"

#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

// A session bus listening on a socket in a directory filled in for %1 by start, with a permissive
// default policy; it lists no service directories, so nothing is started on demand.
const char* const kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Asks the process to terminate first, and kills it only if it has not exited within five seconds.
void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
    // Whether the variable existed is kept apart from its value, so the destructor can unset it
    // instead of leaving an empty value when it was absent before.
    hadPreviousAddress_ = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    previousAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    ready_ = start();
    // On failure both processes are stopped here; the environment variable is still untouched,
    // since start sets it only as its last step.
    if (!ready_) {
        stop(keyring_);
        stop(bus_);
    }
}

PrivateKeyring::~PrivateKeyring() {
    stop(keyring_);
    stop(bus_);
    // Puts the process back on the bus it used before, or on none if there was no address.
    if (hadPreviousAddress_)
        qputenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QString PrivateKeyring::dataDir() const {
    return dir_.filePath(QStringLiteral("data"));
}

bool PrivateKeyring::start() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return false;
    }
    const QString run = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    // Restricts the runtime directory to the owner; it is both the bus socket directory and
    // XDG_RUNTIME_DIR for the keyring daemon.
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The login keyring that --unlock creates is the default collection:
    // stores go to the default alias, and without one the daemon would ask
    // for a new keyring's password.
    QDir().mkpath(dataDir() + QStringLiteral("/keyrings"));
    QFile alias(dataDir() + QStringLiteral("/keyrings/default"));
    // The alias file's content is the keyring's name; "login" is 5 bytes, so a shorter write
    // counts as a failure.
    if (!alias.open(QIODevice::WriteOnly) || alias.write("login") != 5) {
        error_ = QStringLiteral("cannot name the default keyring");
        return false;
    }
    alias.close();
    QDir().mkpath(dir_.filePath(QStringLiteral("home")));
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    // The run directory replaces %1 so the bus socket is created inside the temporary directory;
    // write returns a negative value on error.
    if (!f.open(QIODevice::WriteOnly) || f.write(QString::fromLatin1(kBusConfig).arg(run).toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    f.close();

    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty() || keyring.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");
        return false;
    }
    bus_.setProgram(daemon);
    // --nofork keeps the daemon as this QProcess so stop can end it, and --print-address=1 writes
    // the address as a line on standard output.
    bus_.setArguments(
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    bus_.setProcessChannelMode(QProcess::SeparateChannels);
    bus_.start();
    if (!bus_.waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    QByteArray out;
    // Accumulates output until a full line arrives; the wait ends early if the daemon exits, so a
    // failed start is reported without waiting out the timeout.
    if (!waitFor(
            [&] {
                out += bus_.readAllStandardOutput();
                return out.contains('\n') || bus_.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs) ||
        !out.contains('\n')) {
        error_ = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(bus_.readAllStandardError());
        return false;
    }
    // Only the first line is the address, with surrounding whitespace trimmed.
    address_ = QString::fromLocal8Bit(out.left(out.indexOf('\n'))).trimmed();

    // Starts from an empty environment carrying over only PATH, so the daemon sees the private bus
    // and keeps its files in the temporary directory.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataDir());
    keyring_.setProcessEnvironment(env);
    keyring_.setProgram(keyring);
    // Only the secrets component runs; --unlock makes the daemon read a password from standard
    // input for the login keyring.
    keyring_.setArguments(
        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.start();
    if (!keyring_.waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // --unlock reads the password of the login keyring from standard input.
    keyring_.write("ulo-keyring-test-password");
    // Closing the channel ends the password input, so the daemon stops waiting for more.
    keyring_.closeWriteChannel();
    // Each poll runs dbus-send; if the daemon exits, the wait ends early and counts as a failure
    // even if the name had been seen.
    if (!waitFor([this] { return secretsOwned() || keyring_.state() == QProcess::NotRunning; }, kStartTimeoutMs) ||
        keyring_.state() == QProcess::NotRunning) {
        error_ = QStringLiteral("the Secret Service did not appear on the private bus: ") +
                 QString::fromLocal8Bit(keyring_.readAll());
        return false;
    }
    // The login keyring is created from the password once the daemon has
    // read it: ready when the default alias names it, unlocked.
    QString collection;
    if (!waitFor(
            [&] {
                collection = defaultCollection();
                // ReadAlias answers "/" when the alias names no collection; an empty string means
                // the call failed or the reply could not be parsed.
                return (collection != QLatin1String("/") && !collection.isEmpty() && !isLocked(collection)) ||
                       keyring_.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs) ||
        keyring_.state() == QProcess::NotRunning) {
        error_ = QStringLiteral("no unlocked default collection (\"%1\"): ").arg(collection) +
                 QString::fromLocal8Bit(keyring_.readAll());
        return false;
    }
    // Set only after every step succeeded, so a failed start leaves the process environment as it
    // was.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toLocal8Bit());
    return true;
}

QByteArray PrivateKeyring::busCall(const QStringList& arguments) const {
    QProcess probe;
    // Keeps the system environment but replaces the bus address, so the probe reaches this bus
    // even before the variable is set for the whole process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("dbus-send"),
                QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + arguments);
    // A probe that hangs is killed after five seconds and yields an empty reply, which callers
    // read as no answer.
    if (!probe.waitForFinished(5000)) {
        probe.kill();
        probe.waitForFinished();
        return QByteArray();
    }
    return probe.readAllStandardOutput();
}

QString PrivateKeyring::defaultCollection() const {
    const QByteArray out =
        busCall({QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                 QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"), QStringLiteral("string:default")});
    // dbus-send --print-reply prints object paths as object path "..."; the value is taken up to
    // the next quote.
    const int at = out.indexOf("object path \"");
    if (at < 0) return QString();
    const int from = at + int(qstrlen("object path \""));
    return QString::fromLatin1(out.mid(from, out.indexOf('"', from) - from));
}

bool PrivateKeyring::isLocked(const QString& path) const {
    const QByteArray out = busCall(
        {QStringLiteral("--dest=org.freedesktop.secrets"), path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
         QStringLiteral("string:org.freedesktop.Secret.Collection"), QStringLiteral("string:Locked")});
    // Anything but an explicit "boolean false", including an empty reply from a failed call,
    // counts as locked.
    return !out.contains("boolean false");
}

bool PrivateKeyring::secretsOwned() const {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                              QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                                              QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                              QStringLiteral("string:org.freedesktop.secrets")});
    if (!probe.waitForFinished(5000)) {
        probe.kill();
        probe.waitForFinished();
        return false;
    }
    // Asks the bus daemon itself whether anything owns the Secret Service name; a timed-out probe
    // counts as not owned.
    return probe.readAllStandardOutput().contains("boolean true");
}
