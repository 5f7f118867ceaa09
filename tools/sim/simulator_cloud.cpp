// The simulator's IoT cloud and P2P cameras: their start and the control
// commands that steer them.
#include "sim/sim_log.h"
#include "sim/simulator.h"

#include "camera_fleet.h"
#include "nesk_fleet.h"
#include "sim/catalogue_mapping.h"

#include <QJsonArray>

#include <algorithm>

namespace sim {
namespace {

// The 404 reply for a did that no camera answers to.
ControlServer::Reply unknownCamera(const QString& did) {
    return ControlServer::Reply::error(404, QStringLiteral("no camera ") + did);
}

// The faults a NESK camera takes; false for one it does not know.
bool applyNeskFault(NeskFleet& nesk, const QString& did, const QString& fault, bool on, bool* ok) {
    // The return value only tells whether the fault name is known; *ok carries the fleet's answer
    // for this did. close_sessions and clear ignore on. P2P-only names such as damage_frame fall
    // through to false.
    if (fault == QLatin1String("refuse_connect"))
        *ok = nesk.setRefuseConnect(did, on);
    else if (fault == QLatin1String("ignore_connect"))
        *ok = nesk.setIgnoreConnect(did, on);
    else if (fault == QLatin1String("connect_error"))
        *ok = nesk.setConnectError(did, on);
    else if (fault == QLatin1String("close_sessions"))
        *ok = nesk.closeSessions(did);
    else if (fault == QLatin1String("stop_frames"))
        *ok = nesk.setStopFrames(did, on);
    else if (fault == QLatin1String("silent"))
        *ok = nesk.setSilent(did, on);
    else if (fault == QLatin1String("drop_connects"))
        *ok = nesk.setDropConnects(did, on);
    else if (fault == QLatin1String("clear"))
        *ok = nesk.clearFaults(did);
    else
        return false;
    return true;
}

}  // namespace

// Starts the P2P fleet, then the NESK fleet, both on the listen address and the state directory. A
// failure's message is prefixed with the fleet that failed.
bool Simulator::startCameras(QString* error) {
    fleet_ = std::make_unique<CameraFleet>();
    // --clips 1080p25 or home puts every camera of the fleet on that set.
    auto withClips = [this](QList<SimCameraSpec> specs) {
        if (!options_.clips.isEmpty()) {
            const SimClipSet set = options_.clips == QLatin1String("home") ? SimClipSet::Home : SimClipSet::FullHd25;
            for (SimCameraSpec& s : specs) s.clipSet = set;
        }
        return specs;
    };
    if (!fleet_->start(options_.listen.toString(), options_.stateDir,
                       withClips(CatalogueMapping::p2pCameras(catalogue_)))) {
        *error = QStringLiteral("P2P cameras: ") + fleet_->lastError();
        return false;
    }
    nesk_ = std::make_unique<NeskFleet>();
    if (!nesk_->start(options_.listen.toString(), options_.stateDir,
                      withClips(CatalogueMapping::neskCameras(catalogue_)))) {
        *error = QStringLiteral("NESK cameras: ") + nesk_->lastError();
        return false;
    }
    NeskFleet* nesk = nesk_.get();
    // The P2P directory falls back to the NESK fleet for UIDs it does not know, copying result,
    // host and port. The raw nesk pointer must outlive fleet_, which the member order guarantees,
    // since fleet_ is destroyed first.
    fleet_->setFallbackResolver([nesk](const std::string& uid, CameraFleet::Resolution* out) {
        NeskFleet::Resolved r;
        if (!nesk->resolve(uid, &r)) return false;
        out->result = r.result;
        out->host = r.host;
        out->port = r.port;
        return true;
    });
    // The directory address goes into the deployment document that start() writes afterwards.
    deployment_.p2pDirectory = fleet_->directoryAddress();
    // Sleep and wake through the cloud reach the camera itself.
    connect(iot_, &IotCloudService::powerChanged, this, [this](const QString& did, bool asleep) {
        if (cloudOnlyPower_) return;
        const CloudCamera* c = iot_->camera(did);
        fleet_->setAsleep(did, asleep || (c && !c->online));
        nesk_->setAsleep(did, asleep || (c && !c->online));
    });
    return true;
}

void Simulator::addCloudCommands() {
    ControlServer& control = *control_;

    control.addCommand(
        "POST", QStringLiteral("session"),
        QStringLiteral("{user_id}: a signed-in session {userId, serviceToken, ssecurity} without the web sign-in"),
        [this](const QJsonObject& arguments) {
            // An empty user_id falls back to the catalogue's first account. An unknown id gets
            // 404, as does an empty id with no accounts. ssecurity is sent as base64.
            QString userId = arguments.value(QLatin1String("user_id")).toString();
            if (userId.isEmpty() && !catalogue_.accounts().isEmpty()) userId = catalogue_.accounts().first().userId;
            if (!catalogue_.account(userId))
                return ControlServer::Reply::error(404, QStringLiteral("no account ") + userId);
            const SessionRegistry::Session s = sessions_.issue(userId);
            logLine(QStringLiteral("session issued for %1").arg(userId));
            return ControlServer::Reply::ok(
                {{QStringLiteral("userId"), s.userId},
                 {QStringLiteral("serviceToken"), s.serviceToken},
                 {QStringLiteral("ssecurity"), QString::fromLatin1(s.ssecurity.toBase64())}});
        });

    control.addCommand("POST", QStringLiteral("revoke_sessions"), QStringLiteral("ends every issued session"),
                       [this](const QJsonObject&) {
                           sessions_.revokeAll();
                           return ControlServer::Reply::ok();
                       });

    control.addCommand(
        "POST", QStringLiteral("camera"),
        QStringLiteral("{did, online?, asleep?, cloud_only?, listed?, pin_code?, fault?: refuse_connect|ignore_connect|"
                       "close_sessions|stop_frames|silent|damage_frame|bad_nal_table|split_rdt|ignore_rdt|trickle_rdt|"
                       "list_length|extra_records|wrong_password|connect_error|drop_connects|clear, on?, value?}"),
        [this](const QJsonObject& a) {
            // Every change needs a camera the cloud knows. Steps run in a fixed order: online,
            // listed, pin_code, asleep, fault. An error at a later step leaves the earlier changes
            // in place.
            const QString did = a.value(QLatin1String("did")).toString();
            if (!iot_->camera(did)) return unknownCamera(did);
            if (a.contains(QLatin1String("online"))) {
                // A non-boolean reads as false. Going offline puts the camera to sleep in both
                // fleets; coming online wakes it only if the cloud does not have it asleep.
                const bool online = a.value(QLatin1String("online")).toBool();
                iot_->setOnline(did, online);
                if (fleet_) fleet_->setAsleep(did, !online || iot_->camera(did)->asleep);
                if (nesk_) nesk_->setAsleep(did, !online || iot_->camera(did)->asleep);
            }
            if (a.contains(QLatin1String("listed")))
                iot_->setListed(did, a.value(QLatin1String("listed")).toBool(true));
            if (a.contains(QLatin1String("pin_code"))) {
                // A pin code set or taken off in the camera's app: the device
                // list reports it and the device pass asks for it from now on.
                const QString pin = a.value(QLatin1String("pin_code")).toString();
                // Accepts an empty pin, which removes it, or exactly four characters that
                // QChar::isDigit accepts. "0123" passes; "123" and "12a4" get 400 before anything
                // is set.
                if (!pin.isEmpty() &&
                    (pin.size() != 4 || !std::all_of(pin.begin(), pin.end(), [](QChar ch) { return ch.isDigit(); })))
                    return ControlServer::Reply::error(400, QStringLiteral("pin_code: four digits, or empty"));
                iot_->setPincode(did, pin);
            }
            if (a.contains(QLatin1String("asleep"))) {
                // "cloud_only": the cloud reports the new power state while
                // the camera keeps its sessions (a camera about to doze off).
                cloudOnlyPower_ = a.value(QLatin1String("cloud_only")).toBool(false);
                iot_->setAsleep(did, a.value(QLatin1String("asleep")).toBool());
                cloudOnlyPower_ = false;
            }
            const QString fault = a.value(QLatin1String("fault")).toString();
            if (!fault.isEmpty()) {
                // Any fault gets 409 when cameras are not simulated.
                if (!fleet_) return ControlServer::Reply::error(409, QStringLiteral("cameras are not simulated"));
                // on defaults to true, and value to -1 when absent.
                const bool on = a.value(QLatin1String("on")).toBool(true);
                const int value = a.value(QLatin1String("value")).toInt(-1);
                bool ok = false;
                // A NESK camera gets the NESK fault set. Any other did is treated as a P2P camera,
                // and connect_error is refused for it.
                if (nesk_ && nesk_->contains(did)) {
                    if (!applyNeskFault(*nesk_, did, fault, on, &ok))
                        return ControlServer::Reply::error(400, QStringLiteral("unknown NESK camera fault ") + fault);
                } else if (fault == QLatin1String("connect_error"))
                    return ControlServer::Reply::error(400, QStringLiteral("connect_error is a NESK camera fault"));
                else if (fault == QLatin1String("refuse_connect"))
                    ok = fleet_->setRefuseConnect(did, on);
                else if (fault == QLatin1String("ignore_connect"))
                    ok = fleet_->setIgnoreConnect(did, on);
                else if (fault == QLatin1String("close_sessions"))
                    ok = fleet_->closeSessions(did);
                else if (fault == QLatin1String("stop_frames"))
                    ok = fleet_->setStopFrames(did, on);
                else if (fault == QLatin1String("silent"))
                    ok = fleet_->setSilent(did, on);
                else if (fault == QLatin1String("damage_frame"))
                    ok = fleet_->damageNextFrame(did, SimFrameDamage::Garbage);
                else if (fault == QLatin1String("bad_nal_table"))
                    ok = fleet_->damageNextFrame(did, SimFrameDamage::BadNalTable);
                else if (fault == QLatin1String("split_rdt"))
                    ok = fleet_->setSplitRdtWrites(did, on);
                else if (fault == QLatin1String("ignore_rdt"))
                    ok = fleet_->setIgnoreRdt(did, on);
                else if (fault == QLatin1String("trickle_rdt"))
                    ok = fleet_->setTrickleRdt(did, on);
                else if (fault == QLatin1String("list_length"))
                    ok = fleet_->setAnnouncedListLength(did, value);
                else if (fault == QLatin1String("extra_records"))
                    ok = fleet_->setExtraRecords(did, value);
                else if (fault == QLatin1String("wrong_password"))
                    ok = fleet_->setPassword(
                        did, on ? QStringLiteral("not-what-the-cloud-says") : iot_->camera(did)->password);
                else if (fault == QLatin1String("clear"))
                    ok = fleet_->clearFaults(did);
                else
                    return ControlServer::Reply::error(400, QStringLiteral("unknown camera fault ") + fault);
                // A false ok means the fleet does not hold this did, though the cloud knows it.
                if (!ok)
                    return ControlServer::Reply::error(404, QStringLiteral("camera %1 is not a P2P camera").arg(did));
            }
            const CloudCamera* c = iot_->camera(did);
            logLine(QStringLiteral("camera %1: online=%2 asleep=%3%4")
                        .arg(did)
                        .arg(c->online)
                        .arg(c->asleep)
                        .arg(fault.isEmpty() ? QString() : QStringLiteral(" fault=") + fault));
            // Sessions are summed over both fleets.
            int sessions = 0;
            if (fleet_) sessions += fleet_->sessionCount(did);
            if (nesk_) sessions += nesk_->sessionCount(did);
            return ControlServer::Reply::ok({{QStringLiteral("did"), did},
                                             {QStringLiteral("online"), c->online},
                                             {QStringLiteral("asleep"), c->asleep},
                                             {QStringLiteral("pin_set"), !c->pincode.isEmpty()},
                                             {QStringLiteral("sessions"), sessions}});
        });

    control.addCommand("GET", QStringLiteral("media"),
                       QStringLiteral("video frames and bytes each P2P camera has sent"), [this](const QJsonObject&) {
                           QJsonArray cameras;
                           if (fleet_) {
                               // Lists only the P2P fleet's cameras.
                               for (const SimCameraSpec& c : fleet_->cameras())
                                   cameras.append(QJsonObject{
                                       {QStringLiteral("did"), c.deviceId},
                                       {QStringLiteral("video_frames_sent"), fleet_->videoFramesSent(c.deviceId)},
                                       {QStringLiteral("video_bytes_sent"), fleet_->videoBytesSent(c.deviceId)}});
                           }
                           return ControlServer::Reply::ok({{QStringLiteral("cameras"), cameras}});
                       });

    control.addCommand("GET", QStringLiteral("motor"),
                       QStringLiteral("{did}: a motorised camera's position and the directions it was asked for"),
                       [this](const QJsonObject& a) {
                           const QString did = a.value(QLatin1String("did")).toString();
                           simcam::CameraMotor::State motor;
                           // The NESK fleet is asked first, then the P2P fleet. A did neither
                           // knows gets 404.
                           const bool found =
                               (nesk_ && nesk_->motorState(did, &motor)) || (fleet_ && fleet_->motorState(did, &motor));
                           if (!found) return unknownCamera(did);
                           QJsonArray directions;
                           for (int d : motor.directions) directions.append(d);
                           return ControlServer::Reply::ok({{QStringLiteral("did"), did},
                                                            {QStringLiteral("pan"), motor.pan},
                                                            {QStringLiteral("tilt"), motor.tilt},
                                                            {QStringLiteral("directions"), directions}});
                       });

    control.addCommand("POST", QStringLiteral("cloud_fault"),
                       QStringLiteral("{command, mode: garbage_cipher|non_object|code_error|clear, count?}"),
                       [this](const QJsonObject& a) {
                           // The mode is checked before the command, and "clear" maps to None.
                           // count defaults to -1 when absent.
                           const QString command = a.value(QLatin1String("command")).toString();
                           const QString mode = a.value(QLatin1String("mode")).toString();
                           IotCloudService::ReplyFault fault = IotCloudService::ReplyFault::None;
                           if (mode == QLatin1String("garbage_cipher"))
                               fault = IotCloudService::ReplyFault::GarbageCipher;
                           else if (mode == QLatin1String("non_object"))
                               fault = IotCloudService::ReplyFault::NonObject;
                           else if (mode == QLatin1String("code_error"))
                               fault = IotCloudService::ReplyFault::CodeError;
                           else if (mode != QLatin1String("clear"))
                               return ControlServer::Reply::error(400, QStringLiteral("unknown mode ") + mode);
                           if (command.isEmpty())
                               return ControlServer::Reply::error(400, QStringLiteral("command is required"));
                           iot_->setReplyFault(command, fault, a.value(QLatin1String("count")).toInt(-1));
                           return ControlServer::Reply::ok();
                       });

    control.addCommand("POST", QStringLiteral("nesk_rpc"),
                       QStringLiteral("{code}: the code of the cloud's answers to the NESK library"),
                       [this](const QJsonObject& a) {
                           // A missing code reads as 0.
                           iot_->setNeskRpcCode(a.value(QLatin1String("code")).toInt());
                           return ControlServer::Reply::ok();
                       });
}

}  // namespace sim
