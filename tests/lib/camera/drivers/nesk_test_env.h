#pragma once

// What the NESK driver tests share: the simulator, the cloud session, a
// driver owner for a catalogue camera and a collector of Qt messages.

#include "camera/drivers/driver_owner.h"
#include "support/sim_process.h"
#include "support/temp_work_dir.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace nesktest {

constexpr const char* kBackYard = "1045823307";  // corvani.camera.ipc019, H.265, G.711
constexpr const char* kBackYardModel = "corvani.camera.ipc019";

bool waitFor(const std::function<bool()>& done, int ms = 30000);
void spin(int ms);

// Points the driver at the libnesk.so of this build tree.
void useBuiltLibrary();

class Owner : public DriverOwner {
public:
    Owner(const QString& did, const QString& model) : did_(did), model_(model) {}
    CameraPassport currentPassport() const override { return {}; }
    QString model() const override { return model_; }
    QString did() const override { return did_; }
    bool getDeviceProfile(DeviceProfile* out) const override;

private:
    QString did_;
    QString model_;
};

// The simulator with a signed-in session; one per test program.
class SimEnv {
public:
    static SimEnv& instance();
    bool ready() const;
    QString error() const;
    int control(const QString& command, const QJsonObject& args) const;
    int camera(const QString& did, const QJsonObject& args) const;
    void shutdown();

private:
    SimEnv();
    TempWorkDir* workDir_ = nullptr;
    SimProcess* sim_ = nullptr;
    QString error_;
};

// Collects the Qt messages written while it lives.
class Messages {
public:
    Messages();
    ~Messages();
    bool contains(const QString& text) const;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg);
    static Messages* current_;
    static std::mutex currentMutex_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList all_;
};

}  // namespace nesktest
