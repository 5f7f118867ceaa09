/*
 * Tests how VyotApi turns cloud replies into results without a network. The room list and device
 * list handlers are called directly and their finished signals caught with QSignalSpy. The static
 * parsers fill RoomList, VyotCameraStat and CameraPassport, and device pass request bodies are
 * built and inspected. Device lists are filtered by the model profiles loaded into the
 * ClientConfig singleton, so each test resets that shared state before and after. The list
 * handlers emit 0 for a usable reply, 2 for a reply without its result, and a failed request's own
 * code unchanged.
 */
#include "camera/cloud/room_list.h"
#include "camera/cloud/vyot_api.h"
#include "log_capture.h"
#include "utils/client_config.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// Parses one case's JSON text; a parse error fails the test and shows the text, and the returned
// object is then empty.
QJsonObject json(const char* text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << text;
    return doc.object();
}

class VyotApiParse : public ::testing::Test {
protected:
    void SetUp() override {
        // Only these two models are known, so device list entries with any other model are
        // dropped; the second entry also sets nesk_version to -1.
        ClientConfig::instance().resetForTest();
        ClientConfig::instance().parseDeviceProfiles(
            R"({"devices":[{"model":"corvani.camera.v6"},{"model":"tavio.camera.v4","nesk_version":-1}]})");
    }
    // Resetting again keeps the loaded profiles from reaching other tests that share the
    // singleton.
    void TearDown() override { ClientConfig::instance().resetForTest(); }
};

// --- rooms ---

TEST_F(VyotApiParse, RoomListReplies) {
    struct Case {
        const char* reply;
        int code;
        int rooms;
    };
    // An empty result array is a success with no rooms. A reply without result gives code 2 and
    // logs both failure lines, while the other cases log neither.
    const Case cases[] = {
        {R"({"code":0,"result":[]})", 0, 0},
        {R"({"code":0})", 2, 0},
        {R"({"code":0,"result":[{"id":"r1"},{"id":"r2"}]})", 0, 2},
    };
    for (const Case& c : cases) {
        LogCapture log;
        VyotApi api;
        QSignalSpy spy(&api, &VyotApi::getRoomListFinished);
        // The first argument is the request's own result code; 0 means the request succeeded, so
        // the reply is parsed.
        api.onGetRoomListFinished(0, json(c.reply));
        ASSERT_EQ(spy.count(), 1) << c.reply;
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.code) << c.reply;
        EXPECT_EQ(spy.at(0).at(1).value<RoomList>().size(), c.rooms) << c.reply;
        EXPECT_TRUE(log.contains(QStringLiteral("get room list finished")));
        EXPECT_EQ(log.contains(QStringLiteral("cannot parse room list:")), c.code == 2) << c.reply;
        EXPECT_EQ(log.contains(QStringLiteral("room list json not contains result")), c.code == 2) << c.reply;
    }
}

TEST_F(VyotApiParse, RoomFieldsAndDids) {
    RoomList list;
    // The empty entry in dids is dropped (three given, two kept), and a room with only a name
    // still parses with an empty id and empty dids.
    ASSERT_TRUE(list.fromJson(json(R"({"result":[
        {"id":"r1","name":"Kitchen","parentid":"h1","shareflag":1,"icon":"i","bssid":"aa:bb","desc":"d",
         "dids":["d1","","d2"]},
        {"name":"Empty"}]})")));
    ASSERT_EQ(list.size(), 2);
    const RoomInfo& r = list.at(0);
    EXPECT_EQ(r.id, QStringLiteral("r1"));
    EXPECT_EQ(r.name, QStringLiteral("Kitchen"));
    EXPECT_EQ(r.parentid, QStringLiteral("h1"));
    EXPECT_EQ(r.shareflag, 1);
    EXPECT_EQ(r.icon, QStringLiteral("i"));
    EXPECT_EQ(r.bssid, QStringLiteral("aa:bb"));
    EXPECT_EQ(r.desc, QStringLiteral("d"));
    EXPECT_EQ(r.dids, (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
    EXPECT_TRUE(list.at(1).id.isEmpty());
    EXPECT_TRUE(list.at(1).dids.isEmpty());
}

TEST_F(VyotApiParse, FailedRequestPassesItsCodeOn) {
    VyotApi api;
    QSignalSpy rooms(&api, &VyotApi::getRoomListFinished);
    QSignalSpy devices(&api, &VyotApi::getDeviceListFinished);
    // A non-zero request code is emitted unchanged for both rooms and devices, even with an empty
    // reply.
    api.onGetRoomListFinished(1, QJsonObject());
    api.onGetDeviceListFinished(3, QJsonObject());
    ASSERT_EQ(rooms.count(), 1);
    ASSERT_EQ(devices.count(), 1);
    EXPECT_EQ(rooms.at(0).at(0).toInt(), 1);
    EXPECT_EQ(devices.at(0).at(0).toInt(), 3);
}

// --- devices ---

TEST_F(VyotApiParse, DeviceListReplies) {
    struct Case {
        const char* reply;
        int code;
        QStringList dids;
        const char* log;
    };
    // Model names match the profiles case-sensitively: Corvani.camera.v6 with a capital C is
    // dropped like an unknown model, and kept devices stay in reply order. A missing result and a
    // result without list both give 2 but log different lines.
    const Case cases[] = {
        {R"({"result":{"list":[]}})", 0, {}, nullptr},
        {R"({"code":0})", 2, {}, "invalid json:"},
        {R"({"result":{}})", 2, {}, "parseDeviceList err:"},
        {R"({"result":{"list":[{"model":"x.unknown","did":"1"},{"model":"Corvani.camera.v6","did":"2"}]}})",
         0,
         {},
         "ignore model: x.unknown"},
        {R"({"result":{"list":[{"model":"tavio.camera.v4","did":"a"},{"model":"x.unknown","did":"b"},
                               {"model":"corvani.camera.v6","did":"c"}]}})",
         0,
         {QStringLiteral("a"), QStringLiteral("c")},
         "ignore model: x.unknown"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        VyotApi api;
        QSignalSpy spy(&api, &VyotApi::getDeviceListFinished);
        api.onGetDeviceListFinished(0, json(c.reply));
        ASSERT_EQ(spy.count(), 1) << c.reply;
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.code) << c.reply;
        QStringList dids;
        // The signal's second argument carries the kept cameras; only their dids are compared.
        for (const VyotCameraStat& cam : spy.at(0).at(1).value<QList<VyotCameraStat>>()) dids.append(cam.did);
        EXPECT_EQ(dids, c.dids) << c.reply;
        // nullptr means the case checks no log line.
        if (c.log) {
            EXPECT_TRUE(log.contains(QLatin1String(c.log))) << c.reply;
        }
    }
}

TEST_F(VyotApiParse, DeviceFields) {
    QList<VyotCameraStat> cams;
    // The three devices cover a full entry, one with isSetPincode 0 and no fw_version, and one
    // with neither owner nor extra.
    ASSERT_TRUE(VyotApi::parseDeviceList(json(R"({"result":{"list":[
        {"model":"corvani.camera.v6","name":"Door","did":"d1","isOnline":true,"ssid":"home",
         "extra":{"isSetPincode":2,"fw_version":"3.5.1_0123"},"shareFlag":1,"adminFlag":1,"permitLevel":16,
         "owner":{"nickname":"Ann","userid":"42","icon":"http://icon"}},
        {"model":"corvani.camera.v6","name":"Yard","did":"d2","isOnline":false,"extra":{"isSetPincode":0}},
        {"model":"corvani.camera.v6","did":"d3"}]}})"),
                                         &cams));
    ASSERT_EQ(cams.size(), 3);
    const VyotCameraStat& a = cams.at(0);
    EXPECT_EQ(a.model, QStringLiteral("corvani.camera.v6"));
    EXPECT_EQ(a.name, QStringLiteral("Door"));
    EXPECT_EQ(a.did, QStringLiteral("d1"));
    EXPECT_TRUE(a.isOnline);
    EXPECT_EQ(a.ssid, QStringLiteral("home"));
    // isSetPincode 2 reads as true here, and 0 reads as false for the second device.
    EXPECT_TRUE(a.isSetPincode);
    EXPECT_EQ(a.fwVersion, QStringLiteral("3.5.1_0123"));
    EXPECT_EQ(a.shareFlag, 1);
    EXPECT_EQ(a.adminFlag, 1);
    EXPECT_EQ(a.permitLevel, 16);
    EXPECT_EQ(a.ownerNickname, QStringLiteral("Ann"));
    EXPECT_EQ(a.ownerUserId, QStringLiteral("42"));
    EXPECT_EQ(a.ownerIcon, QStringLiteral("http://icon"));

    EXPECT_FALSE(cams.at(1).isOnline);
    EXPECT_FALSE(cams.at(1).isSetPincode);
    EXPECT_TRUE(cams.at(1).fwVersion.isEmpty());
    // Without "owner" and "extra".
    const VyotCameraStat& c = cams.at(2);
    EXPECT_TRUE(c.ownerNickname.isEmpty() && c.ownerUserId.isEmpty() && c.ownerIcon.isEmpty());
    EXPECT_TRUE(c.fwVersion.isEmpty());
    EXPECT_FALSE(c.isSetPincode);
}

TEST_F(VyotApiParse, NoProfilesDropEveryDevice) {
    // Clearing the profiles after SetUp leaves no known model, so parsing succeeds but keeps no
    // device.
    ClientConfig::instance().resetForTest();
    QList<VyotCameraStat> cams;
    EXPECT_TRUE(VyotApi::parseDeviceList(json(R"({"result":{"list":[{"model":"corvani.camera.v6"}]}})"), &cams));
    EXPECT_TRUE(cams.isEmpty());
}

// --- device pass ---

TEST_F(VyotApiParse, DevicePassOutcomeTutkVersusNesk) {
    struct Case {
        const char* reply;
        int tutk;
        bool tutkLogs;
        int nesk;
        bool neskLogs;
        bool hasRet;
    };
    // Each row gives the TUTK and NESK results, whether each logs "get pass failed", and whether
    // ret was present. TUTK fails with -1 without p2p_id, while NESK does not need it. A non-zero
    // ret is returned in both modes, and TUTK logs it only when p2p_id is also missing. A reply
    // without result gives 2 in both modes.
    const Case cases[] = {
        {R"({"result":{"ret":0,"p2p_id":"P","password":"pw"}})", 0, false, 0, false, true},
        {R"({"result":{"ret":0}})", -1, true, 0, false, true},
        {R"({"result":{}})", -1, true, 0, false, false},
        {R"({"result":{"p2p_id":"P"}})", 0, false, 0, false, false},
        {R"({"result":{"ret":-8,"p2p_id":"P"}})", -8, false, -8, true, true},
        {R"({"result":{"ret":5}})", 5, true, 5, true, true},
        {R"({"code":0})", 2, false, 2, false, false},
    };
    for (const Case& c : cases) {
        for (const bool nesk : {false, true}) {
            LogCapture log;
            CameraPassport passport;
            // Each reply and mode starts from a fresh passport with a new app key pair, so no
            // state carries between runs.
            VyotApi::devicePassParams(QStringLiteral("d"), QString(), &passport);
            EXPECT_EQ(VyotApi::parseDevicePass(json(c.reply), &passport, nesk), nesk ? c.nesk : c.tutk)
                << c.reply << (nesk ? " nesk" : " tutk");
            EXPECT_EQ(passport.hasRet, c.hasRet) << c.reply;
            EXPECT_EQ(log.contains(QStringLiteral("get pass failed: ")), nesk ? c.neskLogs : c.tutkLogs)
                << c.reply << (nesk ? " nesk" : " tutk");
            // The missing-result line is logged exactly in the row whose TUTK result is 2,
            // whichever mode runs.
            EXPECT_EQ(log.contains(QStringLiteral("invalid json, missing result field")), c.tutk == 2) << c.reply;
        }
    }
}

TEST_F(VyotApiParse, DevicePassFields) {
    CameraPassport passport;
    VyotApi::devicePassParams(QStringLiteral("d"), QString(), &passport);
    ASSERT_EQ(
        VyotApi::parseDevicePass(
            json(R"({"result":{"ret":0,"p2p_id":"P2P","password":"pw","signForAppData":"","x":1}})"), &passport, false),
        0);
    EXPECT_EQ(passport.did, QStringLiteral("d"));
    EXPECT_EQ(passport.p2pId, QStringLiteral("P2P"));
    EXPECT_EQ(passport.password, QStringLiteral("pw"));
    EXPECT_EQ(passport.account, QStringLiteral("admin"));
    EXPECT_TRUE(passport.hasRet);
    EXPECT_EQ(passport.ret, 0);
    EXPECT_TRUE(passport.devicePublicKey.isEmpty());
    EXPECT_TRUE(passport.sharedKey.isEmpty());
}

TEST_F(VyotApiParse, DevicePassRequestBodies) {
    // The NESK and TUTK requests are the same request; only the reply test differs.
    struct Case {
        const char* pincode;
        QStringList keys;
    };
    // An empty pincode leaves the pincode key out. QJsonObject::keys returns keys in sorted order,
    // so the expected lists are alphabetical.
    const Case cases[] = {
        {"", {QStringLiteral("did"), QStringLiteral("toSignAppData")}},
        {"1234", {QStringLiteral("did"), QStringLiteral("pincode"), QStringLiteral("toSignAppData")}},
    };
    for (const Case& c : cases) {
        CameraPassport passport;
        const QJsonObject params =
            VyotApi::devicePassParams(QStringLiteral("dev/1"), QString::fromLatin1(c.pincode), &passport);
        EXPECT_EQ(params.keys(), c.keys);
        EXPECT_EQ(params.value(QStringLiteral("did")).toString(), QStringLiteral("dev/1"));
        if (*c.pincode) {
            EXPECT_EQ(params.value(QStringLiteral("pincode")).toString(), QStringLiteral("1234"));
        }
        // toSignAppData holds the 32-byte app public key as 64 hex characters.
        EXPECT_EQ(params.value(QStringLiteral("toSignAppData")).toString().size(), 64);
    }
}

}  // namespace
