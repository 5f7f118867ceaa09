/*
 * Tests the three cloud device API variants through their request bodies and reply parsers, with
 * no network traffic. Each parser gets a reply parsed from inline text by json() and writes into a
 * CamPropSet pre-filled by sentinel(). The test then checks the return code, which fields changed,
 * and what a LogCapture scoped to that case recorded. The V1 and V2 bodies carry the device id as
 * a JSON string. The IPC011 bodies turn the id string into a JSON number.
 */
#include "camera/cloud/cloud_endpoint.h"
#include "camera/cloud/device_api_v1.h"
#include "camera/cloud/device_api_v2.h"
#include "camera/cloud/ipc011_device_api.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Parses text into a JSON object. A parse failure is recorded against the current test, and the
// function still returns an empty object, so the calling case runs on.
QJsonObject json(const char* text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &err);
    // EXPECT_EQ is used here because ASSERT_* macros may only appear in functions returning void.
    // Streaming the text names the reply that failed to parse.
    EXPECT_EQ(err.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// A record whose every field differs from what any reply writes.
CamPropSet sentinel() {
    CamPropSet p;
    // 77 is outside the 0, 1 and 2 that the on/off mapping yields, so a field still holding 77 was
    // left untouched. Several cases below expect power to stay 77.
    p.light = p.flip = p.watermark = p.power = p.wdr = 77;
    p.motion_record = QStringLiteral("untouched");
    p.sdcard_status = p.night_mode = 77;
    p.max_client = true;
    return p;
}

// Compares the nine fields one by one, so a failure case can show that a rejected reply left the
// whole record as sentinel() built it.
bool same(const CamPropSet& a, const CamPropSet& b) {
    return a.light == b.light && a.motion_record == b.motion_record && a.flip == b.flip && a.watermark == b.watermark &&
           a.sdcard_status == b.sdcard_status && a.power == b.power && a.wdr == b.wdr && a.night_mode == b.night_mode &&
           a.max_client == b.max_client;
}

// The base URL is reset right after construction, yet rpcUrl() still shows it, so the object keeps
// the base it saw when built.
TEST(DeviceAPI, RpcAddressKeepsTheDeviceIdOneSegment) {
    CloudEndpoint::setApiBaseUrlForTest(QStringLiteral("https://api.example.test/app"));
    DeviceAPIV1 api(QStringLiteral("a/b c?d"), nullptr);
    CloudEndpoint::setApiBaseUrlForTest(QString());
    // Escaped in the address only: the signature covers the id as it is.
    EXPECT_EQ(api.rpcPath(), QStringLiteral("/home/rpc/a/b c?d"));
    // '/', ' ' and '?' become %2F, %20 and %3F, so "a/b c?d" stays one path segment after
    // /home/rpc/.
    EXPECT_EQ(api.rpcUrl(), QStringLiteral("https://api.example.test/app/home/rpc/a%2Fb%20c%3Fd"));
    // An id made only of digits needs no escaping, so the path and the id read the same.
    DeviceAPIV1 plain(QStringLiteral("123456789"), nullptr);
    EXPECT_EQ(plain.rpcPath(), QStringLiteral("/home/rpc/123456789"));
}

// Only the exact lower-case words map: "on" gives 1 and "off" gives 2. Any other casing, and the
// null string, gives 0.
TEST(DeviceAPI, OnOffMappingIsExact) {
    EXPECT_EQ(AbstractDeviceAPI::onOffState(QStringLiteral("on")), 1);
    EXPECT_EQ(AbstractDeviceAPI::onOffState(QStringLiteral("off")), 2);
    EXPECT_EQ(AbstractDeviceAPI::onOffState(QStringLiteral("ON")), 0);
    EXPECT_EQ(AbstractDeviceAPI::onOffState(QStringLiteral("On")), 0);
    EXPECT_EQ(AbstractDeviceAPI::onOffState(QString()), 0);
}

// Bodies are compared byte for byte, so key order and compact formatting are part of what is
// tested. The nine get_prop names are in the order parseGetProp reads the result array.
TEST(DeviceAPIV1, Bodies) {
    EXPECT_EQ(DeviceAPIV1::getPropBody(QStringLiteral("d1")),
              QByteArray(R"({"id":"d1","method":"get_prop","params":["light","motion_record","flip","watermark",)"
                         R"("sdcard_status","power","wdr","night_mode","max_client"]})"));
    EXPECT_EQ(DeviceAPIV1::setPowerBody(QStringLiteral("d1"), true),
              QByteArray(R"({"id":"d1","method":"set_power","params":["on"]})"));
    EXPECT_EQ(DeviceAPIV1::setPowerBody(QStringLiteral("d1"), false),
              QByteArray(R"({"id":"d1","method":"set_power","params":["off"]})"));
}

// Result positions follow the get_prop name order. "on" maps to light 1, "off" to flip 2 and "OFF"
// to watermark 0. The text "3" gives sdcard_status 3, "2" gives night_mode 2, and "1" gives
// max_client true.
TEST(DeviceAPIV1, GetPropReadsAllNineFields) {
    CamPropSet p = sentinel();
    ASSERT_EQ(DeviceAPIV1::parseGetProp(
                  json(R"({"code":0,"id":"d1","result":["on","record-all","off","OFF","3","on","off","2","1"]})"), &p),
              0);
    EXPECT_EQ(p.light, 1);
    EXPECT_EQ(p.motion_record, QStringLiteral("record-all"));
    EXPECT_EQ(p.flip, 2);
    EXPECT_EQ(p.watermark, 0);
    EXPECT_EQ(p.sdcard_status, 3);
    EXPECT_EQ(p.power, 1);
    EXPECT_EQ(p.wdr, 2);
    EXPECT_EQ(p.night_mode, 2);
    EXPECT_TRUE(p.max_client);

    // Numbers are taken as their text; a non-number reads as 0.
    ASSERT_EQ(DeviceAPIV1::parseGetProp(
                  json(R"({"code":0,"id":"d1","result":["on","x","on","on",5,"ON","on","n/a",0]})"), &p),
              0);
    EXPECT_EQ(p.sdcard_status, 5);
    // Upper-case "ON" misses the exact match, so power becomes 0 rather than 1.
    EXPECT_EQ(p.power, 0);
    EXPECT_EQ(p.night_mode, 0);
    // The same record is reused from the first reply, so max_client turning from true to false
    // shows the second reply overwrote it.
    EXPECT_FALSE(p.max_client);
}

TEST(DeviceAPIV1, GetPropFailures) {
    struct Case {
        const char* reply;
        int code;
        const char* log;
    };
    // A result of 8 or 10 entries is rejected with 2, just as a missing code, id or result is. A
    // negative code gives 3 and logs the message. A positive code gives 1 and logs the code as the
    // message. A code sent as the string "0" is not read as a number: it logs ret=-1 and gives 1.
    const Case cases[] = {
        {R"({"code":0,"id":"d","result":["on","x","on","on","0","on","on","0"]})", 2, nullptr},
        {R"({"code":0,"id":"d","result":["on","x","on","on","0","on","on","0","1","extra"]})", 2, nullptr},
        {R"({"code":-3,"id":"d","message":"offline"})", 3, "fail:ret=-3, msg=offline"},
        {R"({"code":7,"id":"d"})", 1, "fail:ret=7, msg=7"},
        {R"({"code":"0","id":"d","result":[]})", 1, "fail:ret=-1, msg=-1"},
        {R"({"id":"d","result":[]})", 2, "invalid json, without code,id"},
        {R"({"code":0,"result":[]})", 2, "invalid json, without code,id"},
        {R"({"code":0,"id":"d"})", 2, "json missing result field"},
    };
    for (const Case& c : cases) {
        // Built inside the loop, so each case sees only its own log lines.
        LogCapture log;
        CamPropSet p = sentinel();
        EXPECT_EQ(DeviceAPIV1::parseGetProp(json(c.reply), &p), c.code) << c.reply;
        // Every rejected reply must leave all nine fields unchanged, so a parser that wrote fields
        // before checking the array length would fail here.
        EXPECT_TRUE(same(p, sentinel())) << c.reply;
        if (c.log) {
            EXPECT_TRUE(log.contains(QLatin1String(c.log))) << c.reply << "\n" << log.text().toStdString();
        }
    }
}

TEST(DeviceAPIV1, SetPowerReplies) {
    struct Case {
        const char* reply;
        int code;
    };
    // The reply's code comes back as is: 0, -3 and 12 pass through. A null code reads as -1. A
    // missing code or id gives 2.
    const Case cases[] = {
        {R"({"code":0,"id":"d","result":["ok"]})", 0},
        {R"({"code":-3,"id":"d"})", -3},
        {R"({"code":12,"id":"d","message":"busy"})", 12},
        {R"({"code":null,"id":"d"})", -1},
        {R"({"id":"d"})", 2},
        {R"({"code":0})", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceAPIV1::parseSetPower(json(c.reply)), c.code) << c.reply;
}

// true wakes the device with "normal", and false sends "sleep". get_devicestatus takes an empty
// params array.
TEST(DeviceAPIV2, Bodies) {
    EXPECT_EQ(DeviceAPIV2::getDeviceStatusBody(QStringLiteral("d2")),
              QByteArray(R"({"id":"d2","method":"get_devicestatus","params":[]})"));
    EXPECT_EQ(DeviceAPIV2::setSysStatusBody(QStringLiteral("d2"), true),
              QByteArray(R"({"id":"d2","method":"set_sysstatus","params":["normal"]})"));
    EXPECT_EQ(DeviceAPIV2::setSysStatusBody(QStringLiteral("d2"), false),
              QByteArray(R"({"id":"d2","method":"set_sysstatus","params":["sleep"]})"));
}

TEST(DeviceAPIV2, DeviceStatusSetsPowerAndClearsMaxClient) {
    struct Case {
        const char* reply;
        qint32 power;
    };
    // Only the exact text "sleep" gives power 2, and any other sysstatus, "Sleep" included, gives
    // 1. The first entry holding sysstatus decides, so the later "normal" is ignored. With no
    // sysstatus entry, power keeps 77.
    const Case cases[] = {
        {R"({"result":[{"sysstatus":"sleep"}]})", 2},
        {R"({"result":[{"sysstatus":"normal"}]})", 1},
        {R"({"result":[{"sysstatus":"Sleep"}]})", 1},
        {R"({"result":[{"other":1},{"sysstatus":"sleep"},{"sysstatus":"normal"}]})", 2},
        {R"({"result":[{"other":1}]})", 77},
        {R"({"code":-2})", 77},  // the code is not looked at
    };
    for (const Case& c : cases) {
        CamPropSet p = sentinel();
        // Every case returns 0, clears max_client to false and leaves light at 77.
        EXPECT_EQ(DeviceAPIV2::parseDeviceStatus(json(c.reply), &p), 0) << c.reply;
        EXPECT_EQ(p.power, c.power) << c.reply;
        EXPECT_FALSE(p.max_client);
        EXPECT_EQ(p.light, 77);
    }
}

TEST(DeviceAPIV2, SetSysStatusWantsLowerCaseOk) {
    struct Case {
        const char* reply;
        int code;
        const char* log;
    };
    // Success needs a code of 0 or no code at all, plus a first result of exactly "ok". A failure
    // returns 2 and logs "wakeup failed, " followed by the result text, or by the code when the
    // code is non-zero.
    const Case cases[] = {
        {R"({"code":0,"result":["ok"]})", 0, nullptr},
        {R"({"result":["ok"]})", 0, nullptr},
        {R"({"code":0,"result":["OK"]})", 2, "wakeup failed, OK"},
        {R"({"code":0,"result":[]})", 2, "wakeup failed, "},
        {R"({"code":4,"result":["ok"]})", 2, "wakeup failed, 4"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(DeviceAPIV2::parseSetSysStatus(json(c.reply)), c.code) << c.reply;
        if (c.log) {
            EXPECT_TRUE(log.contains(QLatin1String(c.log))) << c.reply;
        }
    }
}

// The id strings "41" to "43" appear as unquoted numbers. The MAC text is written as a JSON
// string, with its quote escaped, and the power flag becomes 1 or 0.
TEST(IPC011DeviceAPI, BodiesCarryNumericIds) {
    EXPECT_EQ(IPC011DeviceAPI::cameraListBody(QStringLiteral("41")),
              QByteArray(R"({"id":41,"method":"get_camera_list","params":[0]})"));
    EXPECT_EQ(IPC011DeviceAPI::setPowerBody(QStringLiteral("42"), QStringLiteral("AA:BB:CC:00:11:22"), true),
              QByteArray(R"({"id":42,"method":"set_power","params":["AA:BB:CC:00:11:22",1]})"));
    EXPECT_EQ(IPC011DeviceAPI::setPowerBody(QStringLiteral("43"), QStringLiteral("a\"b"), false),
              QByteArray(R"({"id":43,"method":"set_power","params":["a\"b",0]})"));
}

// The first value is read rather than assumed, so earlier calls in the process cannot break the
// test. Only the step of one between calls is checked.
TEST(IPC011DeviceAPI, RequestIdsAreConsecutive) {
    const qint64 first = AbstractDeviceAPI::nextId().toLongLong();
    EXPECT_EQ(AbstractDeviceAPI::nextId().toLongLong(), first + 1);
    EXPECT_EQ(AbstractDeviceAPI::nextId().toLongLong(), first + 2);
}

TEST(IPC011DeviceAPI, CameraListReplies) {
    struct Case {
        const char* reply;
        int code;
        qint32 power;
        const char* mac;
    };
    // Only the first camera entry is read. Power 1 gives 1, and power 0 or a missing power gives
    // 2. A non-zero code or an empty result gives 2 and leaves both power and mac untouched.
    const Case cases[] = {
        {R"({"code":0,"result":[{"power":1,"mac":"M1"},{"power":0,"mac":"M2"}]})", 0, 1, "M1"},
        {R"({"result":[{"power":0,"mac":"M3"}]})", 0, 2, "M3"},
        {R"({"result":[{"mac":"M4"}]})", 0, 2, "M4"},
        {R"({"code":9,"result":[{"power":1,"mac":"M5"}]})", 2, 77, ""},
        {R"({"code":0,"result":[]})", 2, 77, ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        CamPropSet p = sentinel();
        QString mac;
        EXPECT_EQ(IPC011DeviceAPI::parseCameraList(json(c.reply), &p, &mac), c.code) << c.reply;
        EXPECT_EQ(p.power, c.power) << c.reply;
        EXPECT_EQ(mac, QLatin1String(c.mac)) << c.reply;
        // The failure log is checked only for the code-9 case, which is found by matching the
        // reply text.
        if (QByteArray(c.reply).contains("\"code\":9")) {
            EXPECT_TRUE(log.contains(QStringLiteral("get_camera_list failed, 9")));
        }
    }
}

TEST(IPC011DeviceAPI, SetPowerWantsUpperCaseOk) {
    struct Case {
        const char* reply;
        int code;
    };
    // This variant accepts only upper-case "OK", the opposite of the V2 wake-up reply. A
    // lower-case "ok" is rejected and logged with the text it got.
    const Case cases[] = {
        {R"({"result":["OK"]})", 0},
        {R"({"result":["ok"]})", 2},
        {R"({"result":[]})", 2},
        {R"({"code":0})", 2},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(IPC011DeviceAPI::parseSetPower(json(c.reply)), c.code) << c.reply;
        if (QByteArray(c.reply).contains("\"ok\"")) {
            EXPECT_TRUE(log.contains(QStringLiteral("set_power failed, ok")));
        }
    }
}

}  // namespace
