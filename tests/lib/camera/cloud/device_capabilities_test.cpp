/*
 * Tests the model-based capability rules against device profiles loaded into the shared
 * ClientConfig singleton, and the table that picks a device API class from the model. The fixture
 * resets the singleton before and after each test, so profiles from one test cannot reach another.
 * Firmware rules compare the build number after the version's underscore with a per-profile
 * threshold. A model with no profile gets built-in answers for some models, false for the rest,
 * and a log line naming what was missing.
 */
#include "camera/cloud/device_capabilities.h"
#include "camera/cloud/abstract_device_api.h"
#include "camera/cloud/device_api_factory.h"
#include "camera/cloud/device_api_v1.h"
#include "camera/cloud/device_api_v2.h"
#include "camera/cloud/ipc011_device_api.h"
#include "log_capture.h"
#include "utils/client_config.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace DeviceCapabilities;

class DeviceCapabilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClientConfig::instance().resetForTest();
        // Thresholds appear both as JSON numbers and as strings. m.nesk120 appears twice with
        // conflicting values, which lets H265AndMotorRules show which entry is used.
        ClientConfig::instance().parseDeviceProfiles(R"({"devices":[
            {"model":"m.nesk120","nesk_version":120,"full_encrypt":200,"video_encoding":{"codec":1},"ptz_direction":3},
            {"model":"m.nesk-text","nesk_version":"120","full_encrypt":"200"},
            {"model":"m.nesk-letters","nesk_version":"abc","full_encrypt":"xyz"},
            {"model":"m.nesk-off","nesk_version":-1,"full_encrypt":-1},
            {"model":"m.plain","video_encoding":{"codec":0}},
            {"model":"m.nesk120","nesk_version":0,"video_encoding":{"codec":0}}
        ]})");
    }
    void TearDown() override { ClientConfig::instance().resetForTest(); }
};

TEST_F(DeviceCapabilitiesTest, NeskRule) {
    struct Case {
        const char* model;
        const char* fw;
        bool nesk;
    };
    // The build must be at least nesk_version: for m.nesk120, 0119 is 119 and fails while 0120
    // passes. Both sides compare as unsigned 32-bit numbers. A threshold of -1 becomes 4294967295
    // and a build of -5 becomes 4294967291, which is below it. A version needs exactly one
    // underscore, a non-empty prefix and a digits-only build.
    const Case cases[] = {
        {"m.nesk120", "3.5.1_0119", false},
        {"m.nesk120", "3.5.1_0120", true},
        {"m.nesk120", "3.5.1_0121", true},
        {"m.nesk-text", "3.5.1_0119", false},  // the string "120" is the number 120
        {"m.nesk-text", "3.5.1_0120", true},
        {"m.nesk-letters", "3.5.1_0000", true},  // letters read as 0: every parsable version
        {"m.plain", "1.0.0_0", true},            // no nesk_version: 0
        {"m.nesk-off", "3.5.1_0120", false},     // -1 keeps every camera on TUTK
        {"m.nesk-off", "3.5.1_-5", false},
        {"m.nesk120", "3.5.1_-5", true},  // a negative build is a huge unsigned number
        {"m.nesk120", "3.5.1", false},
        {"m.nesk120", "_0123", false},
        {"m.nesk120", "3.5.1_0123_x", false},
        {"m.nesk120", "3.5.1_abc", false},               // no digits
        {"m.nesk120", "3.5.1_99999999999", false},       // does not fit 32 bits
        {"corvani.camera.ipc009", "3.5.1_0123", false},  // no profile
        {"x.unknown", "3.5.1_0123", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usesNesk(QLatin1String(c.model), QLatin1String(c.fw), QStringLiteral("Cam"), QStringLiteral("did")),
                  c.nesk)
            << c.model << " " << c.fw;
    }
}

// A model with no profile logs the version, name, id and model. An unparsable version fails even
// for a threshold of 0, and logs why.
TEST_F(DeviceCapabilitiesTest, NeskRuleLogsWhatItLacks) {
    {
        LogCapture log;
        usesNesk(QStringLiteral("x.unknown"), QStringLiteral("3.5.1_1"), QStringLiteral("Door"), QStringLiteral("d9"));
        EXPECT_TRUE(log.contains(QStringLiteral("3.5.1_1, Door, d9, x.unknown"))) << log.text().toStdString();
    }
    LogCapture log;
    usesNesk(QStringLiteral("m.plain"), QStringLiteral("3.5.1"), QStringLiteral("Door"), QStringLiteral("d9"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("parse firmware version failed, not support nesk, 3.5.1, Door, d9, m.plain")));
}

TEST_F(DeviceCapabilitiesTest, FullEncryptRule) {
    struct Case {
        const char* model;
        const char* fw;
        bool full;
    };
    // The same threshold rule as usesNesk, using full_encrypt: with 200, build 0199 fails and 0200
    // passes. A model with no profile gets false, whatever its version.
    const Case cases[] = {
        {"m.nesk120", "3.5.1_0199", false},
        {"m.nesk120", "3.5.1_0200", true},
        {"m.nesk120", "3.5.1_-5", true},
        {"m.nesk-text", "3.5.1_0199", false},
        {"m.nesk-text", "3.5.1_0200", true},
        {"m.nesk-letters", "1.0_0", true},
        {"m.plain", "1.0_0", true},  // no full_encrypt: every parsable version
        {"m.plain", "1.0", false},
        {"m.nesk-off", "3.5.1_9999", false},
        {"m.nesk-off", "3.5.1_-1", true},  // only -1 itself reaches the all-bits threshold
        {"corvani.camera.ipc009", "3.5.1_0200", false},
        {"x.unknown", "bad", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(supportsFullEncrypt(QLatin1String(c.model), QLatin1String(c.fw)), c.full) << c.model << " " << c.fw;
}

TEST_F(DeviceCapabilitiesTest, H265AndMotorRules) {
    struct Case {
        const char* model;
        bool h265;
        bool motor;
    };
    // Model names match case-sensitively, so the capitalised spelling finds neither a profile nor
    // a built-in answer. m.nesk120 takes codec 1 and ptz_direction 3 from its first entry.
    const Case cases[] = {
        {"m.nesk120", true, true},                                               // the first of two entries wins
        {"m.plain", false, false},       {"corvani.camera.ipc009", true, true},  // built-in without a profile
        {"tavio.camera.v4", true, true}, {"corvani.camera.v6", false, false},   {"Corvani.camera.ipc009", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(supportsH265(QLatin1String(c.model)), c.h265) << c.model;
        EXPECT_EQ(supportsMotor(QLatin1String(c.model)), c.motor) << c.model;
    }
    // Each of the three rules logs its own line when the model has no profile.
    LogCapture log;
    supportsH265(QStringLiteral("x.unknown"));
    supportsMotor(QStringLiteral("x.unknown"));
    supportsFullEncrypt(QStringLiteral("x.unknown"), QStringLiteral("1.0_1"));
    EXPECT_TRUE(log.contains(QStringLiteral("device profile is empty, not support h265")));
    EXPECT_TRUE(log.contains(QStringLiteral("device profile is empty, not support motor")));
    EXPECT_TRUE(log.contains(QStringLiteral("device profile is empty, not support full_encrypt")));
}

// With no profiles at all, the two built-in models still report H.265 and motor support, but nesk
// and full encryption are both false.
TEST_F(DeviceCapabilitiesTest, NoProfilesAtAll) {
    ClientConfig::instance().resetForTest();
    for (const char* model : {"corvani.camera.ipc009", "tavio.camera.v4"}) {
        EXPECT_FALSE(usesNesk(QLatin1String(model), QStringLiteral("3.5.1_0123"), QString(), QString()));
        EXPECT_TRUE(supportsH265(QLatin1String(model)));
        EXPECT_TRUE(supportsMotor(QLatin1String(model)));
        EXPECT_FALSE(supportsFullEncrypt(QLatin1String(model), QStringLiteral("3.5.1_0123")));
    }
    EXPECT_FALSE(supportsH265(QStringLiteral("corvani.camera.v6")));
    EXPECT_FALSE(supportsMotor(QStringLiteral("corvani.camera.v6")));
}

// A plain TEST, because the variant table does not read ClientConfig. Unknown and wrongly cased
// models fall back to V1, and only the V2 models use their own motor command.
TEST(DeviceApiVariantTable, ModelPicksTheVariant) {
    struct Case {
        const char* model;
        DeviceApiVariant variant;
        bool ownMotor;
        const char* method;
    };
    const Case cases[] = {
        {"corvani.camera.v6", DeviceApiVariant::V2, true, "get_devicestatus"},
        {"corvani.camera.ipc007b", DeviceApiVariant::V2, true, "get_devicestatus"},
        {"corvani.gateway.ipc011", DeviceApiVariant::IPC011, false, "get_camera_prop"},
        {"corvani.camera.ipc009", DeviceApiVariant::V1, false, "get_prop"},
        {"tavio.camera.v4", DeviceApiVariant::V1, false, "get_prop"},
        {"x.unknown", DeviceApiVariant::V1, false, "get_prop"},
        {"corvani.camera.V6", DeviceApiVariant::V1, false, "get_prop"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deviceApiVariant(QLatin1String(c.model)), c.variant) << c.model;
        EXPECT_EQ(usesOwnMotorCommand(QLatin1String(c.model)), c.ownMotor) << c.model;
        std::unique_ptr<AbstractDeviceAPI> api(
            DeviceAPIFactory::create(QLatin1String(c.model), QStringLiteral("d"), nullptr));
        EXPECT_EQ(api->propertyMethod(), QLatin1String(c.method)) << c.model;
        // qobject_cast gives null unless the object really is of that class, so this checks the
        // factory's concrete type and not only propertyMethod().
        const bool rightClass = (c.variant == DeviceApiVariant::V1 && qobject_cast<DeviceAPIV1*>(api.get())) ||
                                (c.variant == DeviceApiVariant::V2 && qobject_cast<DeviceAPIV2*>(api.get())) ||
                                (c.variant == DeviceApiVariant::IPC011 && qobject_cast<IPC011DeviceAPI*>(api.get()));
        EXPECT_TRUE(rightClass) << c.model;
    }
}

}  // namespace
