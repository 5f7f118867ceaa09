/*
 * Reads the simulator catalogue from JSON, checks it as a whole and serves lookups into it. load()
 * reads the file, registering the built-in resource first, optionally swaps the cameras for
 * generated ones, then calls parse(). parse() checks accounts, rooms, cameras and models in that
 * order because rooms and cameras refer to accounts and rooms seen earlier. The members are
 * assigned only after every check passes, so a failed parse leaves the previous catalogue as it
 * was. Lookups are linear scans that return pointers into the lists; those pointers stay valid
 * until the next successful parse.
 */
#include "sim/sim_catalogue.h"

#include "sim/generated_cameras.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

// The built-in catalogue is a resource of this static library; it has to be
// pulled in by name, from the global namespace.
static void initSimResources() {
    Q_INIT_RESOURCE(sim);
}

namespace sim {

namespace {

// A missing or non-string key gives an empty string, which the checks in parse() then treat as
// absent.
QString str(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

// fallback is used when the key is missing or its value is not a boolean.
bool flag(const QJsonObject& o, const char* key, bool fallback) {
    return o.value(QLatin1String(key)).toBool(fallback);
}

// Returns false so a caller can write "return fail(...)"; error may be null.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Every element of the array is an object; false otherwise.
bool objects(const QJsonObject& root, const char* key, QList<QJsonObject>* out, QString* error) {
    const QJsonValue value = root.value(QLatin1String(key));
    // A missing key counts as an empty list, not an error.
    if (value.isUndefined()) return true;
    if (!value.isArray()) return fail(error, QStringLiteral("\"%1\" must be an array").arg(QLatin1String(key)));
    const QJsonArray array = value.toArray();
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            return fail(error, QStringLiteral("\"%1\"[%2] must be an object").arg(QLatin1String(key)).arg(i));
        out->append(array.at(i).toObject());
    }
    return true;
}

}  // namespace

bool SimCatalogue::load(const QString& path, QString* error, int generatedCameras) {
    // A function-local static makes the resource registration run once per process, even across
    // threads.
    static const bool resources = (initSimResources(), true);
    Q_UNUSED(resources)
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("cannot read the catalogue ") + path);
    QString why;
    QByteArray json = f.readAll();
    // Generation rewrites the JSON bytes before parsing, so generated cameras pass the same checks
    // as the file's own.
    if (generatedCameras > 0 && !generateCameras(&json, generatedCameras, &why))
        return fail(error, QStringLiteral("catalogue %1: %2").arg(path, why));
    if (!parse(json, &why)) return fail(error, QStringLiteral("catalogue %1: %2").arg(path, why));
    return true;
}

bool SimCatalogue::parse(const QByteArray& json, QString* error) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // A syntax error reports the parser's message; a valid document that is not an object fails on
    // the next line.
    if (err.error != QJsonParseError::NoError) return fail(error, QStringLiteral("not JSON: ") + err.errorString());
    if (!doc.isObject()) return fail(error, QStringLiteral("the top level must be an object"));
    const QJsonObject root = doc.object();

    QList<QJsonObject> accountObjects, roomObjects, cameraObjects, modelObjects;
    if (!objects(root, "accounts", &accountObjects, error) || !objects(root, "rooms", &roomObjects, error) ||
        !objects(root, "cameras", &cameraObjects, error) || !objects(root, "models", &modelObjects, error))
        return false;
    // countries is optional; when missing, toObject() at the end stores an empty object.
    const QJsonValue countries = root.value(QLatin1String("countries"));
    if (!countries.isUndefined() && !countries.isObject())
        return fail(error, QStringLiteral("\"countries\" must be an object of groups"));

    QList<SimAccount> accounts;
    QSet<QString> userIds;
    for (const QJsonObject& o : accountObjects) {
        // raw keeps the whole entry so keys not read here are still available.
        SimAccount a{str(o, "user_id"), str(o, "nickname"), str(o, "login"), str(o, "password"), o};
        if (a.userId.isEmpty()) return fail(error, QStringLiteral("an account has no \"user_id\""));
        if (userIds.contains(a.userId)) return fail(error, QStringLiteral("account %1 is listed twice").arg(a.userId));
        userIds.insert(a.userId);
        accounts.append(a);
    }
    // At least one account is required; demoPinCamera() looks only at the first one.
    if (accounts.isEmpty()) return fail(error, QStringLiteral("at least one account is needed"));

    QList<SimRoom> rooms;
    QHash<QString, QString> roomOwner;
    for (const QJsonObject& o : roomObjects) {
        SimRoom r{str(o, "id"), str(o, "name"), str(o, "account"), o};
        if (r.id.isEmpty()) return fail(error, QStringLiteral("a room has no \"id\""));
        if (roomOwner.contains(r.id)) return fail(error, QStringLiteral("room %1 is listed twice").arg(r.id));
        // Rooms must name an account already listed, so accounts are parsed first.
        if (!userIds.contains(r.account))
            return fail(error, QStringLiteral("room %1 belongs to an unknown account").arg(r.id));
        roomOwner.insert(r.id, r.account);
        rooms.append(r);
    }

    // Firmware is dot-separated digit groups, an underscore, then digits: "3.5.1_0123" matches,
    // "3.5.1" and "3.5.1_" do not.
    static const QRegularExpression firmware(QStringLiteral("^[0-9]+(\\.[0-9]+)*_[0-9]+$"));
    // A pin code is either empty (none) or exactly four digits: "0420" matches, "420" does not.
    static const QRegularExpression pin(QStringLiteral("^([0-9]{4})?$"));
    QList<SimCamera> cameras;
    QSet<QString> dids;
    for (const QJsonObject& o : cameraObjects) {
        SimCamera c;
        c.did = str(o, "did");
        c.account = str(o, "account");
        c.room = str(o, "room");
        c.model = str(o, "model");
        c.name = str(o, "name");
        c.fwVersion = str(o, "fw_version");
        c.shared = flag(o, "shared", false);
        const QJsonObject owner = o.value(QLatin1String("owner")).toObject();
        c.ownerUserId = str(owner, "userid");
        c.ownerNickname = str(owner, "nickname");
        c.pinCode = str(o, "pin_code");
        // Cameras are online and awake unless the entry says otherwise.
        c.online = flag(o, "online", true);
        c.asleep = flag(o, "asleep", false);
        c.p2pId = str(o, "p2p_id");
        c.p2pPassword = str(o, "p2p_password");
        c.raw = o;
        if (c.did.isEmpty()) return fail(error, QStringLiteral("a camera has no \"did\""));
        const QString what = QStringLiteral("camera ") + c.did;
        if (dids.contains(c.did)) return fail(error, what + QStringLiteral(" is listed twice"));
        if (c.model.isEmpty() || c.name.isEmpty() || c.p2pId.isEmpty())
            return fail(error, what + QStringLiteral(" needs \"model\", \"name\" and \"p2p_id\""));
        if (!firmware.match(c.fwVersion).hasMatch())
            return fail(error, what + QStringLiteral(" has a firmware version not like 3.5.1_0123"));
        if (!userIds.contains(c.account)) return fail(error, what + QStringLiteral(" belongs to an unknown account"));
        if (!c.room.isEmpty() && roomOwner.value(c.room) != c.account)
            return fail(error, what + QStringLiteral(" is in a room its account does not have"));
        if (!pin.match(c.pinCode).hasMatch())
            return fail(error, what + QStringLiteral(" has a pin code that is not four digits"));
        if (c.shared && c.ownerUserId.isEmpty())
            return fail(error, what + QStringLiteral(" is shared but names no owner"));
        const QJsonValue failEvery = o.value(QLatin1String("connect_fail_every"));
        // Must be a whole number of at least 0. For 2.5, toInt(-1) returns -1, which differs from
        // 2.5, so it fails; values beyond the int range fail the same way.
        if (!failEvery.isUndefined() &&
            (!failEvery.isDouble() || failEvery.toDouble() < 0 || failEvery.toDouble() != double(failEvery.toInt(-1))))
            return fail(error, what + QStringLiteral(" has a \"connect_fail_every\" that is not a count"));
        const QJsonValue clips = o.value(QLatin1String("clips"));
        // A non-string value never equals any of the three names, so it fails as well.
        if (!clips.isUndefined() && clips != QLatin1String("standard") && clips != QLatin1String("1080p25") &&
            clips != QLatin1String("home"))
            return fail(error, what + QStringLiteral(" names clips other than standard, 1080p25 or home"));
        // The did is recorded only after every check on it passes.
        dids.insert(c.did);
        cameras.append(c);
    }

    QSet<QString> modelNames;
    // A model profile only needs a unique, non-empty "model"; the rest of the object is kept as it
    // is. Camera models are not checked against these profiles.
    for (const QJsonObject& o : modelObjects) {
        const QString model = str(o, "model");
        if (model.isEmpty()) return fail(error, QStringLiteral("a model profile has no \"model\""));
        if (modelNames.contains(model)) return fail(error, QStringLiteral("model %1 is listed twice").arg(model));
        modelNames.insert(model);
    }

    // Assigned only here, after every part has passed.
    accounts_ = accounts;
    rooms_ = rooms;
    cameras_ = cameras;
    models_ = modelObjects;
    countries_ = countries.toObject();
    return true;
}

// The pointer refers into accounts_ and is invalidated by the next successful parse().
const SimAccount* SimCatalogue::account(const QString& userId) const {
    for (const SimAccount& a : accounts_)
        if (a.userId == userId) return &a;
    return nullptr;
}

const SimCamera* SimCatalogue::camera(const QString& did) const {
    for (const SimCamera& c : cameras_)
        if (c.did == did) return &c;
    return nullptr;
}

SimCamera* SimCatalogue::camera(const QString& did) {
    for (SimCamera& c : cameras_)
        if (c.did == did) return &c;
    return nullptr;
}

const QJsonObject* SimCatalogue::modelProfile(const QString& model) const {
    for (const QJsonObject& o : models_)
        if (o.value(QLatin1String("model")).toString() == model) return &o;
    return nullptr;
}

// Only the first account in catalogue order is searched; null when it has no camera with a pin
// code.
const SimCamera* SimCatalogue::demoPinCamera() const {
    if (accounts_.isEmpty()) return nullptr;
    for (const SimCamera& c : cameras_)
        if (c.account == accounts_.first().userId && !c.pinCode.isEmpty()) return &c;
    return nullptr;
}

}  // namespace sim
