/*
 * Tests the ClientConfig singleton, which SetUp and TearDown clear with resetForTest so that each
 * test starts from, and leaves behind, an empty state. The cases cover how the API base URL
 * follows the region and is cached, how the local "config.dll" file is loaded, defaulted and
 * saved, and how the countries document and the device-profile document are parsed. Each parser is
 * also fed malformed or incomplete input, which must leave its list empty.
 */
#include "utils/client_config.h"
#include "support/temp_work_dir.h"
#include "utils/client_utility.h"
#include "utils/deployment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

class ClientConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ClientConfig::instance().resetForTest(); }
    void TearDown() override { ClientConfig::instance().resetForTest(); }
    ClientConfig& config() { return ClientConfig::instance(); }
    TempWorkDir dir_;
};

TEST_F(ClientConfigTest, ApiBaseUrlFollowsTheRegion) {
    const QString host = Deployment::instance().iotApiHost;
    struct Case {
        QString code;
        QString want;
    };
    const Case cases[] = {
        {QStringLiteral("cn"), QStringLiteral("https://%1/app").arg(host)},
        {QString(), QStringLiteral("https://%1/app").arg(host)},
        {QStringLiteral("CN"), QStringLiteral("https://CN.%1/app").arg(host)},
        {QStringLiteral("sg"), QStringLiteral("https://sg.%1/app").arg(host)},
        // Not a DNS label: it would change which host is asked; default region.
        {QStringLiteral("evil.example/x?"), QStringLiteral("https://%1/app").arg(host)},
        {QStringLiteral("a@b"), QStringLiteral("https://%1/app").arg(host)},
    };
    for (const Case& c : cases) {
        // Resetting before each case clears the cached URL; without it, the first case's URL would
        // stick for every later case.
        config().resetForTest();
        config().settings().machineCode = c.code;
        EXPECT_EQ(config().apiBaseUrl(), c.want) << qPrintable(c.code);
        // Cached for the run: a later region change does not move it.
        config().settings().machineCode = QStringLiteral("us");
        EXPECT_EQ(config().apiBaseUrl(), c.want);
    }
}

TEST_F(ClientConfigTest, LocalConfigDefaultsAndOverrides) {
    // The language falls back to 0 when the system locale name starts with "zh" and to 1
    // otherwise, whenever the file gives no language.
    const qint32 localeDefault = QLocale::system().name().startsWith(QLatin1String("zh")) ? 0 : 1;
    struct Case {
        const char* file;  // nullptr: no config.dll
        QString machineCode;
        qint32 language;
    };
    // Each key present in the file overrides only itself; with no file, or with a file that is not
    // JSON, machineCode is "cn" and language is the locale default.
    const Case cases[] = {
        {nullptr, QStringLiteral("cn"), localeDefault},
        {R"({"machineCode":"sg","language":1})", QStringLiteral("sg"), 1},
        {R"({"language":0})", QStringLiteral("cn"), 0},
        {R"({"machineCode":"de"})", QStringLiteral("de"), localeDefault},
        {"{not json", QStringLiteral("cn"), localeDefault},
    };
    for (const Case& c : cases) {
        // The file is removed first because every case reads the same relative path, and a
        // previous case's file would otherwise be read again.
        QFile::remove(QStringLiteral("config.dll"));
        if (c.file) ClientUtility::writeFile(QStringLiteral("config.dll"), c.file);
        config().loadLocalConfig();
        EXPECT_EQ(config().settings().machineCode, c.machineCode) << (c.file ? c.file : "none");
        EXPECT_EQ(config().settings().language, c.language) << (c.file ? c.file : "none");
        // The language list is expected to hold exactly ids 0 and 1, whatever the file contains.
        ASSERT_EQ(config().languages().size(), 2);
        EXPECT_EQ(config().languages().at(0).id, 0);
        EXPECT_EQ(config().languages().at(1).id, 1);
    }
}

TEST_F(ClientConfigTest, SaveConfigRoundTrips) {
    config().loadLocalConfig();
    config().settings().machineCode = QStringLiteral("us");
    config().settings().language = 1;
    ASSERT_TRUE(config().saveConfig());
    const QJsonObject saved = ClientUtility::readJsonFile(QStringLiteral("config.dll")).object();
    EXPECT_EQ(saved.value(QLatin1String("machineCode")).toString(), QStringLiteral("us"));
    EXPECT_EQ(saved.value(QLatin1String("language")).toInt(), 1);
    // Clearing the in-memory settings before reloading shows that "us" came back from the saved
    // file.
    config().resetForTest();
    config().loadLocalConfig();
    EXPECT_EQ(config().settings().machineCode, QStringLiteral("us"));
}

TEST_F(ClientConfigTest, CountryDocument) {
    const QByteArray good = R"({"result":"ok","code":0,"description":"",
        "data":{"b_group":[[{"name":"Singapore","machineCode":"sg","countryCode":"SG"}]],
                "a_group":[[{"name":"China","machineCode":"cn","countryCode":"CN"},
                            {"name":"Germany","machineCode":"de","countryCode":"DE"}],
                           [{"name":"USA","machineCode":"us","countryCode":"US"}]]}})";
    config().parseCountries(QJsonDocument::fromJson(good));
    // Worked order: a_group's first array gives China and Germany, its second gives USA, and then
    // b_group gives Singapore, which makes 4 entries.
    ASSERT_EQ(config().countries().size(), 4);
    // Groups in ascending key order, arrays and entries in document order.
    EXPECT_EQ(config().countries().at(0).name, QStringLiteral("China"));
    EXPECT_EQ(config().countries().at(1).machineCode, QStringLiteral("de"));
    EXPECT_EQ(config().countries().at(2).countryCode, QStringLiteral("US"));
    EXPECT_EQ(config().countries().at(3).name, QStringLiteral("Singapore"));

    // Rejected in turn: a result other than "ok", a nonzero code, an absent code, empty data,
    // absent data, and empty input, which parses to a null document.
    const char* rejected[] = {
        R"({"result":"fail","code":0,"data":{"a":[[{"name":"x"}]]}})",
        R"({"result":"ok","code":5,"data":{"a":[[{"name":"x"}]]}})",
        R"({"result":"ok","data":{"a":[[{"name":"x"}]]}})",
        R"({"result":"ok","code":0,"data":{}})",
        R"({"result":"ok","code":0})",
        "",
    };
    for (const char* doc : rejected) {
        config().parseCountries(QJsonDocument::fromJson(doc));
        // The list must also be emptied when the previous parse had filled it with four entries.
        EXPECT_TRUE(config().countries().isEmpty()) << doc;
    }
}

TEST_F(ClientConfigTest, DeviceProfileDocument) {
    const QByteArray doc = R"({"devices":[
        {"model":"m.full","nesk_version":120,"full_encrypt":"300","video_encoding":{"codec":1},
         "audio_encoding":{"codec":2,"sampleRate":16000,"sampleSize":16,"channelCount":1},
         "ptz_direction":1,"version":7,"extra":"ignored"},
        {"model":"m.minus","nesk_version":-1,"full_encrypt":"abc"},
        {"model":"m.types","nesk_version":true,"video_encoding":"x","ptz_direction":"1"},
        {"model":"m.full","nesk_version":1}]})";
    // parseDeviceProfiles takes raw bytes and does its own JSON parsing, while parseCountries
    // takes an already parsed document.
    config().parseDeviceProfiles(doc);
    // All four entries are kept, including the repeated m.full, so the choice between the two is
    // made by getDeviceProfile.
    ASSERT_EQ(config().deviceProfiles().size(), 4);

    DeviceProfile p;
    ASSERT_TRUE(config().getDeviceProfile(QStringLiteral("m.full"), &p));
    EXPECT_EQ(p.nesk_version, 120);  // the first entry of a repeated model wins
    // full_encrypt arrives as the string "300" and is read as the number 300.
    EXPECT_EQ(p.full_encrypt, 300);
    EXPECT_EQ(p.video_codec, 1);
    EXPECT_EQ(p.audio_codec, 2);
    EXPECT_EQ(p.sample_rate, 16000);
    EXPECT_EQ(p.sample_size, 16);
    EXPECT_EQ(p.channel_count, 1);
    EXPECT_EQ(p.ptz_direction, 1);
    EXPECT_EQ(p.version, 7);

    ASSERT_TRUE(config().getDeviceProfile(QStringLiteral("m.minus"), &p));
    EXPECT_EQ(quint64(p.nesk_version), ~quint64(0));  // -1: all bits set
    EXPECT_EQ(p.full_encrypt, 0);                     // letters read as 0

    ASSERT_TRUE(config().getDeviceProfile(QStringLiteral("m.types"), &p));
    // Values of the wrong JSON type (a bool, or a string where an object or a number is expected)
    // read as 0, and the entry itself is still kept.
    EXPECT_EQ(p.nesk_version, 0);
    EXPECT_EQ(p.video_codec, 0);
    EXPECT_EQ(p.ptz_direction, 0);

    // Lookup by model is case sensitive.
    EXPECT_FALSE(config().getDeviceProfile(QStringLiteral("M.FULL"), &p));

    // Input that is not JSON clears the four profiles loaded earlier.
    config().parseDeviceProfiles("not json");
    EXPECT_TRUE(config().deviceProfiles().isEmpty());
    config().parseDeviceProfiles(R"({"devices":[]})");
    EXPECT_TRUE(config().deviceProfiles().isEmpty());
}
