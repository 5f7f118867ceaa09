#include "sharing/share_slug.h"

#include <gtest/gtest.h>

TEST(ShareSlugTest, OfName) {
    struct Case {
        const char* name;  // UTF-8
        const char* slug;
    };
    const Case cases[] = {
        {"Garden", "garden"},
        {"Front door", "front-door"},
        {"  Front -- Door!  ", "front-door"},
        {"Caf\xc3\xa9 Kitchen", "cafe-kitchen"},      // accents taken off
        {"\xe5\xae\xa2\xe5\x8e\x85", ""},             // Chinese only: nothing left
        {"\xe5\xae\xa2\xe5\x8e\x85 Cam 2", "cam-2"},  // the ASCII part stays
        {"Garden\xe5\xae\xa2"
         "2",
         "garden-2"},                                     // a foreign word separates
        {"\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\x91", "ab1"},  // full-width forms
        {"Stra\xc3\x9f"
         "e",
         "stra-e"},  // no ASCII form: a break
        {"UPPER_case.Name", "upper-case-name"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ShareSlug::of(QString::fromUtf8(c.name)), QLatin1String(c.slug)) << c.name;
}

TEST(ShareSlugTest, ForCamerasUniqueAndStable) {
    const QVector<ShareSlug::Camera> cameras{
        {QStringLiteral("dev-c"), QStringLiteral("Garden")},
        {QStringLiteral("dev-a"), QStringLiteral("Garden")},
        {QStringLiteral("dev-b"), QStringLiteral("Garden 2")},
        {QStringLiteral("DEV-Z9"), QString::fromUtf8("\xe5\xae\xa2\xe5\x8e\x85")},
        {QStringLiteral("dev-d"), QStringLiteral("did")},
        {QStringLiteral("dev-e"), QStringLiteral("garden")},
    };
    const QHash<QString, QString> slugs = ShareSlug::forCameras(cameras);
    EXPECT_EQ(slugs.value(QStringLiteral("dev-a")), QStringLiteral("garden"));    // lowest device id first
    EXPECT_EQ(slugs.value(QStringLiteral("dev-b")), QStringLiteral("garden-2"));  // its own name
    EXPECT_EQ(slugs.value(QStringLiteral("dev-c")), QStringLiteral("garden-3"));
    EXPECT_EQ(slugs.value(QStringLiteral("dev-e")), QStringLiteral("garden-4"));
    EXPECT_EQ(slugs.value(QStringLiteral("DEV-Z9")), QStringLiteral("dev-z9"));  // the device id
    EXPECT_EQ(slugs.value(QStringLiteral("dev-d")), QStringLiteral("did-2"));    // "/did" is for device ids

    // The order the cameras come in changes nothing.
    QVector<ShareSlug::Camera> reversed(cameras.rbegin(), cameras.rend());
    EXPECT_EQ(ShareSlug::forCameras(reversed), slugs);
}
