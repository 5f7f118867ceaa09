/*
 * Turns the simulator's catalogue into the two views the simulator serves: per-account cloud
 * records (rooms, device list entries, credentials) and per-camera media specs for the P2P side. A
 * camera's firmware build is the part of its version after the underscore. It is compared with
 * numeric thresholds in the camera's model profile to decide whether the camera uses NESK. That
 * single test sorts cameras into p2pCameras or neskCameras and also sets the cloud record's
 * encrypted flag. Each function only reads the catalogue and returns fresh lists.
 */
#include "sim/catalogue_mapping.h"

#include <QJsonObject>

namespace sim {
namespace CatalogueMapping {
namespace {

// The build number of "3.5.1_0123", or -1.
qint64 firmwareBuild(const QString& fw) {
    // Exactly two non-empty pieces are required. "3.5.1_0123" gives 123, while "3.5.1" or "a_b_c"
    // gives -1, as does a non-numeric build. Empty pieces are skipped, so "3.5.1__0123" still
    // parses.
    const QStringList pieces = fw.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) return -1;
    bool ok = false;
    const qint64 build = pieces.at(1).toLongLong(&ok);
    return ok ? build : -1;
}

// Reads a profile number that may be stored as JSON text or as a number; a null profile or a
// missing key gives the fallback. Text that is not a number gives 0 and a double is truncated, so
// "120" and 120.7 both give 120.
qint64 profileNumber(const QJsonObject* profile, const char* key, qint64 fallback) {
    if (!profile || !profile->contains(QLatin1String(key))) return fallback;
    const QJsonValue v = profile->value(QLatin1String(key));
    return v.isString() ? v.toString().toLongLong() : qint64(v.toDouble());
}

QString gatewayMac(const SimCamera& c) {
    const QString mac = c.raw.value(QLatin1String("mac")).toString();
    if (!mac.isEmpty()) return mac;
    // A stable, locally administered address made from the device id.
    const quint32 n = c.did.toUInt();
    // Each byte is padded to two hex digits, and toUpper turns the digits a-f into capitals.
    return QStringLiteral("02:56:%1:%2:%3:%4")
        .arg((n >> 24) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((n >> 16) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((n >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg(n & 0xff, 2, 16, QLatin1Char('0'))
        .toUpper();
}

}  // namespace

bool usesNesk(const SimCatalogue& catalogue, const SimCamera& camera) {
    const QJsonObject* profile = catalogue.modelProfile(camera.model);
    const qint64 threshold = profileNumber(profile, "nesk_version", -1);
    const qint64 build = firmwareBuild(camera.fwVersion);
    // Needs a profile, a threshold other than -1 and a parsed build. With threshold 120, build 123
    // uses NESK and build 119 does not; a camera whose build cannot be parsed never does.
    return profile && threshold != -1 && build >= 0 && build >= threshold;
}

// Scans the whole room and camera lists for each account, so a room or camera whose account
// matches no account is dropped.
QList<CloudAccount> cloudAccounts(const SimCatalogue& catalogue) {
    QList<CloudAccount> accounts;
    for (const SimAccount& a : catalogue.accounts()) {
        CloudAccount account;
        account.userId = a.userId;
        account.nickname = a.nickname;
        // A room's dids hold only cameras of the same account whose room equals this room's id.
        for (const SimRoom& r : catalogue.rooms()) {
            if (r.account != a.userId) continue;
            CloudRoom room;
            room.id = r.id;
            room.name = r.name;
            room.icon = r.raw.value(QLatin1String("icon")).toString();
            for (const SimCamera& c : catalogue.cameras())
                if (c.account == a.userId && c.room == r.id) room.dids << c.did;
            account.rooms << room;
        }
        for (const SimCamera& c : catalogue.cameras()) {
            if (c.account != a.userId) continue;
            CloudCamera cam;
            cam.did = c.did;
            cam.model = c.model;
            cam.name = c.name;
            cam.fwVersion = c.fwVersion;
            cam.roomId = c.room;
            cam.online = c.online;
            cam.asleep = c.asleep;
            // A shared camera is marked shared without admin rights and keeps the owner recorded
            // in the catalogue; any other camera is owned by the account itself.
            cam.shareFlag = c.shared ? 1 : 0;
            cam.adminFlag = c.shared ? 0 : 1;
            cam.ownerUserId = c.shared ? c.ownerUserId : a.userId;
            cam.ownerNickname = c.shared ? c.ownerNickname : a.nickname;
            cam.pincode = c.pinCode;
            cam.p2pId = c.p2pId;
            cam.password = c.p2pPassword;
            // The cloud record's encrypted flag is the inverse of the NESK test, which decides
            // whether devicePass can add stream key material for this camera.
            cam.encrypted = !usesNesk(catalogue, c);
            // Uses the catalogue's "mac" if present, otherwise the address derived from the device
            // id.
            cam.mac = gatewayMac(c);
            account.cameras << cam;
        }
        accounts << account;
    }
    return accounts;
}

namespace {

// Builds the media spec shared by both protocol lists. Encryption is set here for the older
// protocol and overridden by neskCameras.
SimCameraSpec cameraSpec(const SimCatalogue& catalogue, const SimCamera& c) {
    const QJsonObject* profile = catalogue.modelProfile(c.model);
    SimCameraSpec s;
    s.deviceId = c.did;
    s.p2pId = c.p2pId;
    s.password = c.p2pPassword;
    s.model = c.model;
    const QJsonObject video = profile ? profile->value(QLatin1String("video_encoding")).toObject() : QJsonObject();
    const QJsonObject audio = profile ? profile->value(QLatin1String("audio_encoding")).toObject() : QJsonObject();
    // Video codec 1 means H265; any other value, a missing encoding block or a missing profile
    // gives H264.
    s.videoCodec = video.value(QLatin1String("codec")).toInt() == 1 ? SimVideoCodec::H265 : SimVideoCodec::H264;
    // Unknown or missing clip names leave the spec's default clip set.
    const QString clips = c.raw.value(QLatin1String("clips")).toString();
    if (clips == QLatin1String("1080p25"))
        s.clipSet = SimClipSet::FullHd25;
    else if (clips == QLatin1String("home"))
        s.clipSet = SimClipSet::Home;
    s.encrypted = true;
    const qint64 full = profileNumber(profile, "full_encrypt", -1);
    const qint64 build = firmwareBuild(c.fwVersion);
    // Full encryption has its own threshold, and any negative value, including the -1 fallback,
    // turns it off. Threshold 100 with build 123 turns it on.
    s.fullEncryption = full >= 0 && build >= 0 && build >= full;
    // Audio codec 136 gives PCM; everything else, including missing values, gives G.711 A-law.
    s.audioCodec = audio.value(QLatin1String("codec")).toInt() == 136 ? SimAudioCodec::Pcm : SimAudioCodec::G711ALaw;
    s.audioOnVideoChannel = c.raw.value(QLatin1String("audio_on_video_channel")).toBool(false);
    // The two named models always use the binary motor protocol. Other models use JSON motor
    // commands only if the profile's ptz_direction is non-zero, and otherwise keep the spec's
    // default.
    if (c.model == QLatin1String("corvani.camera.v6") || c.model == QLatin1String("corvani.camera.ipc007b"))
        s.motor = SimMotorFamily::Binary;
    else if (profileNumber(profile, "ptz_direction", 0) != 0)
        s.motor = SimMotorFamily::Json;
    // An offline camera starts asleep even when the catalogue marks it awake.
    s.asleep = c.asleep || !c.online;
    // gop_cache and sound default to on, and connect_fail_every to 0, when the catalogue omits
    // them.
    s.gopCache = c.raw.value(QLatin1String("gop_cache")).toBool(true);
    s.sound = c.raw.value(QLatin1String("sound")).toBool(true);
    s.connectFailEvery = c.raw.value(QLatin1String("connect_fail_every")).toInt(0);
    return s;
}

}  // namespace

// Together with neskCameras, this puts every camera into exactly one of the two lists, using the
// same usesNesk test.
QList<SimCameraSpec> p2pCameras(const SimCatalogue& catalogue) {
    QList<SimCameraSpec> specs;
    for (const SimCamera& c : catalogue.cameras())
        if (!usesNesk(catalogue, c)) specs << cameraSpec(catalogue, c);
    return specs;
}

QList<SimCameraSpec> neskCameras(const SimCatalogue& catalogue) {
    QList<SimCameraSpec> specs;
    for (const SimCamera& c : catalogue.cameras()) {
        if (!usesNesk(catalogue, c)) continue;
        SimCameraSpec s = cameraSpec(catalogue, c);
        s.encrypted = false;  // the NESK library carries plain media
        s.fullEncryption = false;
        specs << s;
    }
    return specs;
}

}  // namespace CatalogueMapping
}  // namespace sim
