// The downloaded configuration documents and their local copies: the device
// profiles ("device_profile.dll"), the country list ("country.dll") and the
// local settings file ("config.dll"), then the capability rules that read
// the profiles. Input: byte 0 picks the document, the rest is its bytes.
#include "support/fuzz_support.h"

#include "camera/cloud/device_capabilities.h"
#include "utils/client_config.h"
#include "utils/client_utility.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    // config.dll is read from the working directory: the harness writes it
    // into a private one and goes there only for the read (libFuzzer opens
    // its corpus by relative paths).
    static QTemporaryDir dir;
    if (!dir.isValid() || size == 0) return 0;
    fuzz::Input in(data, size);
    const uint8_t which = in.u8() % 3;
    const QByteArray doc = in.rest();
    ClientConfig& config = ClientConfig::instance();
    config.resetForTest();
    switch (which) {
        case 0: {
            config.parseDeviceProfiles(doc);
            for (const DeviceProfile& p : config.deviceProfiles()) {
                DeviceProfile found;
                config.getDeviceProfile(p.model, &found);
                DeviceCapabilities::usesNesk(p.model, QStringLiteral("3.2.1_0100"), QString(), QString());
                DeviceCapabilities::supportsH265(p.model);
                DeviceCapabilities::supportsFullEncrypt(p.model, QStringLiteral("9.9.9_9999"));
                DeviceCapabilities::supportsMotor(p.model);
                DeviceCapabilities::deviceApiVariant(p.model);
            }
            break;
        }
        case 1: config.parseCountries(QJsonDocument::fromJson(doc)); break;
        default: {
            QFile file{dir.filePath(QLatin1String(ClientConfig::kConfigFile))};
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
            file.write(doc);
            file.close();
            const QString back = QDir::currentPath();
            QDir::setCurrent(dir.path());
            config.loadLocalConfig();
            QDir::setCurrent(back);
            config.apiBaseUrl();
            break;
        }
    }
    return 0;
}
