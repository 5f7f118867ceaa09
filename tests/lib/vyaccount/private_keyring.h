#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A Secret Service of the test's own: a private D-Bus session bus (no
// service activation, so nothing else is started on it, no prompter either)
// and a gnome-keyring-daemon with only its secrets component, whose login
// keyring is created and unlocked with a test password and is the default
// collection. It is ready only once the default alias names that collection
// and it is unlocked, so that nothing ever needs a prompt. While it lives,
// DBUS_SESSION_BUS_ADDRESS points at its bus; the destructor stops both
// processes and restores the variable.
class PrivateKeyring {
public:
    static constexpr int kStartTimeoutMs = 20000;

    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool isReady() const { return ready_; }
    QString error() const { return error_; }
    QString busAddress() const { return address_; }
    // The directory holding the keyring files (what a plaintext store
    // would have written is searched here as well).
    QString dataDir() const;

    // The daemon's process (a test may stop it to make a keyring that does
    // not answer).
    qint64 daemonPid() const { return keyring_.processId(); }
    // The object path the "default" alias names, "/" for none.
    QString defaultCollection() const;
    // Whether the collection at path is locked (true when it cannot be told).
    bool isLocked(const QString& path) const;

private:
    bool start();
    bool secretsOwned() const;
    QByteArray busCall(const QStringList& arguments) const;

    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    QByteArray previousAddress_;
    bool hadPreviousAddress_ = false;
    bool ready_ = false;
    QString error_;
};

// The keyring for a whole test program: the process makes its D-Bus
// connection once, so the Secret Service must be up before the first window
// looks for a cached account. Register it with
// ::testing::AddGlobalTestEnvironment(new PrivateKeyringEnvironment).
class PrivateKeyringEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        keyring_ = new PrivateKeyring();
        ASSERT_TRUE(keyring_->isReady()) << qPrintable(keyring_->error());
    }
    void TearDown() override {
        delete keyring_;
        keyring_ = nullptr;
    }

private:
    PrivateKeyring* keyring_ = nullptr;
};
