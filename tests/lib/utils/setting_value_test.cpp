#include "support/temp_work_dir.h"
#include "utils/client_utility.h"
#include "utils/stored_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A settings document written as users' files have it, read through the
// named settings: a changed group or key would forget what they chose.
class SettingValueTest : public ::testing::Test {
protected:
    void load(const QByteArray& json) {
        QDir().mkpath(dir_.file(QStringLiteral("data/Config")));
        ClientUtility::writeFile(dir_.file(QStringLiteral("data/Config/app_info")), json);
        AppInfoStore::instance().load(dir_.file(QStringLiteral("app")), dir_.file(QStringLiteral("data")));
    }
    QJsonObject saved() const {
        QFile f(AppInfoStore::instance().filePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    TempWorkDir dir_;
};

}  // namespace

TEST_F(SettingValueTest, ReadsTheStoredFilesOfEachScope) {
    load(R"({"settings":{"remember":false,"page_mode":3,"store_url":"https://s.example/","update_days":7},
             "updater":{"check_time":"2026-01-02T03:04:05","version":"3.3.0","url":"https://d.example/x","update_policy":2},
             "user_42":{"room_type":"named","room_name":"r-9"},
             "CAM1":{"quality":1}})");
    namespace S = StoredSettings;
    EXPECT_FALSE(S::kRemember.value());
    EXPECT_EQ(S::kPageMode.value(), 3);
    EXPECT_EQ(S::kStoreUrl.valueOr(QStringLiteral("https://fallback/")), QStringLiteral("https://s.example/"));
    EXPECT_EQ(S::kUpdateDays.value(), 7);
    EXPECT_EQ(S::kUpdateCheckTime.value(), QStringLiteral("2026-01-02T03:04:05"));
    EXPECT_EQ(S::kUpdateVersion.value(), QStringLiteral("3.3.0"));
    EXPECT_EQ(S::kUpdateUrl.value(), QStringLiteral("https://d.example/x"));
    EXPECT_EQ(S::kUpdatePolicy.value(), 2);
    EXPECT_EQ(S::kRoomType.value(QStringLiteral("42")), QStringLiteral("named"));
    EXPECT_EQ(S::kRoomName.value(QStringLiteral("42")), QStringLiteral("r-9"));
    EXPECT_EQ(S::kQuality.value(QStringLiteral("CAM1")), VideoQuality::SD);
    // Another user or camera has its own values: the defaults here.
    EXPECT_EQ(S::kRoomType.value(QStringLiteral("43")), QStringLiteral("all"));
    EXPECT_EQ(S::kQuality.value(QStringLiteral("CAM2")), VideoQuality::HD);
}

TEST_F(SettingValueTest, DefaultsForAbsentAndMistypedValues) {
    load(R"({"settings":{"remember":"yes","page_mode":"three"},"CAM1":{"quality":"hd"}})");
    namespace S = StoredSettings;
    EXPECT_TRUE(S::kRemember.value());
    EXPECT_EQ(S::kPageMode.value(), 0);
    EXPECT_EQ(S::kUpdatePolicy.value(), 1);
    EXPECT_EQ(S::kUpdateDays.value(), 1);
    EXPECT_EQ(S::kStoreUrl.valueOr(QStringLiteral("https://fallback/")), QStringLiteral("https://fallback/"));
    // stored(): the value as it is, the default only when there is none.
    EXPECT_EQ(S::kQuality.stored(QStringLiteral("CAM1")), QJsonValue(QStringLiteral("hd")));
    EXPECT_EQ(S::kQuality.stored(QStringLiteral("CAM2")), QJsonValue(2));
}

// A camera's quality is one of the numbers the cameras speak; anything else
// in a user's file (a text, a number out of range or with a fraction) reads
// as the default, HD, and is left as it is on disk.
TEST_F(SettingValueTest, AStoredQualityReadsOnlyFromItsNumbers) {
    const struct {
        const char* stored;  // the JSON of CAM1's "quality"
        VideoQuality read;
    } cases[] = {
        {"0", VideoQuality::Auto},   {"1", VideoQuality::SD},      {"2", VideoQuality::HD},
        {"3", VideoQuality::HD},     {"-1", VideoQuality::HD},     {"1.5", VideoQuality::HD},
        {"\"1\"", VideoQuality::HD}, {"\"hd\"", VideoQuality::HD}, {"true", VideoQuality::HD},
        {"null", VideoQuality::HD},
    };
    for (const auto& k : cases) {
        load(QByteArray(R"({"CAM1":{"quality":)") + k.stored + "}}");
        EXPECT_EQ(int(StoredSettings::kQuality.value(QStringLiteral("CAM1"))), int(k.read)) << k.stored;
        EXPECT_EQ(StoredSettings::kQuality.stored(QStringLiteral("CAM1")),
                  QJsonDocument::fromJson(QByteArray("[") + k.stored + "]").array().at(0))
            << k.stored;
    }
    // Each quality is written as its number.
    load("{}");
    for (const VideoQuality q : {VideoQuality::Auto, VideoQuality::SD, VideoQuality::HD}) {
        ASSERT_TRUE(StoredSettings::kQuality.setValue(q, QStringLiteral("CAM1")));
        EXPECT_EQ(saved().value(QStringLiteral("CAM1")).toObject().value(QStringLiteral("quality")),
                  QJsonValue(toInt(q)));
    }
}

TEST_F(SettingValueTest, WritesUnderTheOwnersGroupInTheStoredFormat) {
    load("{}");
    namespace S = StoredSettings;
    ASSERT_TRUE(S::kPageMode.setValue(2));
    ASSERT_TRUE(S::kRemember.setValue(false));
    ASSERT_TRUE(S::kRoomType.setIfChanged(QStringLiteral("shared"), QStringLiteral("7")));
    ASSERT_TRUE(S::kQuality.setValue(VideoQuality::Auto, QStringLiteral("CAM1")));
    const QJsonObject doc = saved();
    EXPECT_EQ(doc.value(QStringLiteral("settings")).toObject().value(QStringLiteral("page_mode")), QJsonValue(2));
    EXPECT_EQ(doc.value(QStringLiteral("settings")).toObject().value(QStringLiteral("remember")), QJsonValue(false));
    EXPECT_EQ(doc.value(QStringLiteral("user_7")).toObject().value(QStringLiteral("room_type")),
              QJsonValue(QStringLiteral("shared")));
    EXPECT_EQ(doc.value(QStringLiteral("CAM1")).toObject().value(QStringLiteral("quality")), QJsonValue(0));

    // An unchanged value is not written again: the file keeps its state.
    QFile::remove(AppInfoStore::instance().filePath());
    ASSERT_TRUE(S::kRoomType.setIfChanged(QStringLiteral("shared"), QStringLiteral("7")));
    EXPECT_FALSE(QFile::exists(AppInfoStore::instance().filePath()));
    ASSERT_TRUE(S::kRoomType.setIfChanged(QStringLiteral("all"), QStringLiteral("7")));
    EXPECT_TRUE(QFile::exists(AppInfoStore::instance().filePath()));
}
