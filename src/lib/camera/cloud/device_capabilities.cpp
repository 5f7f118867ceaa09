/*
 * Answers per-model capability questions by looking up the model's DeviceProfile in the
 * ClientConfig singleton. For firmware-dependent features, it compares the build number that
 * ClientUtility::ParseFirmwareVersion extracts against a profile threshold. With no profile, H.265
 * and motor fall back to a fixed two-model list, while NESK and full encryption answer false. The
 * RPC dialect and the motor-command form come only from fixed model comparisons and never read the
 * profile.
 */
#include "camera/cloud/device_capabilities.h"

#include "utils/client_config.h"
#include "utils/client_utility.h"

#include <QtGlobal>

namespace DeviceCapabilities {
namespace {

const QLatin1String kIpc009("corvani.camera.ipc009");
const QLatin1String kV4("tavio.camera.v4");
const QLatin1String kV6("corvani.camera.v6");
const QLatin1String kIpc007b("corvani.camera.ipc007b");
const QLatin1String kIpc011("corvani.gateway.ipc011");

// The models that have H.265 and a motor without a profile entry.
bool isBuiltInFullFeatured(const QString& model) {
    return model == kIpc009 || model == kV4;
}

// A build number reaches a threshold when, sign-extended, it is at least the
// threshold as unsigned 64-bit numbers: a negative build passes them all.
bool reaches(int build, qint64 threshold) {
    // Example: build 120 against threshold 100 passes; build -1 becomes the largest unsigned value
    // and passes any threshold.
    return quint64(qint64(build)) >= quint64(threshold);
}

}  // namespace

bool usesNesk(const QString& model, const QString& fwVersion, const QString& name, const QString& did) {
    DeviceProfile profile;
    if (!ClientConfig::instance().getDeviceProfile(model, &profile)) {
        qCritical("device profile is empty, not support nesk, %s, %s, %s, %s", qUtf8Printable(fwVersion),
                  qUtf8Printable(name), qUtf8Printable(did), qUtf8Printable(model));
        return false;
    }
    int dotted = 0;
    int build = 0;
    // Here the profile lookup runs before the firmware parse, the reverse of supportsFullEncrypt;
    // either failure is logged with name and did and answers false.
    if (!ClientUtility::ParseFirmwareVersion(fwVersion, dotted, build)) {
        qCritical("parse firmware version failed, not support nesk, %s, %s, %s, %s", qUtf8Printable(fwVersion),
                  qUtf8Printable(name), qUtf8Printable(did), qUtf8Printable(model));
        return false;
    }
    // A nesk_version of -1 means no firmware qualifies, and it is tested before the build
    // threshold.
    if (profile.nesk_version == -1) return false;
    return reaches(build, profile.nesk_version);
}

bool supportsH265(const QString& model) {
    DeviceProfile profile;
    // With a profile, only video_codec 1 counts as H.265; without one, the fixed two-model list
    // decides.
    if (ClientConfig::instance().getDeviceProfile(model, &profile)) return profile.video_codec == 1;
    qCritical("device profile is empty, not support h265");
    return isBuiltInFullFeatured(model);
}

bool supportsFullEncrypt(const QString& model, const QString& fwVersion) {
    int dotted = 0;
    int build = 0;
    if (!ClientUtility::ParseFirmwareVersion(fwVersion, dotted, build)) return false;
    DeviceProfile profile;
    if (!ClientConfig::instance().getDeviceProfile(model, &profile)) {
        qCritical("device profile is empty, not support full_encrypt");
        return false;
    }
    // full_encrypt has no -1 check, so it is compared directly as a build threshold.
    return reaches(build, profile.full_encrypt);
}

bool supportsMotor(const QString& model) {
    DeviceProfile profile;
    // Any nonzero ptz_direction counts as having a motor.
    if (ClientConfig::instance().getDeviceProfile(model, &profile)) return profile.ptz_direction != 0;
    qCritical("device profile is empty, not support motor");
    return isBuiltInFullFeatured(model);
}

DeviceApiVariant deviceApiVariant(const QString& model) {
    // Models not listed fall back to V1, including unknown or empty model strings.
    if (model == kV6 || model == kIpc007b) return DeviceApiVariant::V2;
    if (model == kIpc011) return DeviceApiVariant::IPC011;
    return DeviceApiVariant::V1;
}

bool usesOwnMotorCommand(const QString& model) {
    return model == kV6 || model == kIpc007b;
}

}  // namespace DeviceCapabilities
