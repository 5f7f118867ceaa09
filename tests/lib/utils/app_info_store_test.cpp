/*
 * Tests the AppInfoStore singleton against a fresh temporary directory. Each step calls load with
 * an application directory and a data directory, changes values through setValue or remove, and
 * then calls load again, so the values checked come from the file on disk and not from memory. The
 * first test checks where the file lives, a default for an absent key, and that each change is
 * kept. The second plants an older file beside the application to check a one-time migration and
 * that broken JSON leaves an empty store.
 */
#include "utils/app_info_store.h"
#include "support/temp_work_dir.h"
#include "utils/client_utility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(AppInfoStore, SavesEveryChangeAndReadsItBack) {
    TempWorkDir dir;
    AppInfoStore& store = AppInfoStore::instance();
    store.load(dir.file(QStringLiteral("app")), dir.file(QStringLiteral("data")));
    EXPECT_EQ(store.filePath(), dir.file(QStringLiteral("data/Config/app_info")));
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("data/Config"))).exists());
    EXPECT_TRUE(store.value(QStringLiteral("settings"), QStringLiteral("remember"), true).toBool());

    ASSERT_TRUE(store.setValue(QStringLiteral("settings"), QStringLiteral("page_mode"), 2));
    ASSERT_TRUE(store.setValue(QStringLiteral("updater"), QStringLiteral("version"), QStringLiteral("1.2.3")));
    // Reloading from the same two paths re-reads the file, so the next checks show that each
    // setValue had written to disk before it returned true.
    store.load(dir.file(QStringLiteral("app")), dir.file(QStringLiteral("data")));
    EXPECT_EQ(store.value(QStringLiteral("settings"), QStringLiteral("page_mode")).toInt(), 2);
    EXPECT_EQ(store.value(QStringLiteral("updater"), QStringLiteral("version")).toString(), QStringLiteral("1.2.3"));

    ASSERT_TRUE(store.remove(QStringLiteral("settings"), QStringLiteral("page_mode")));
    store.load(dir.file(QStringLiteral("app")), dir.file(QStringLiteral("data")));
    EXPECT_TRUE(store.value(QStringLiteral("settings"), QStringLiteral("page_mode")).isUndefined());
}

TEST(AppInfoStore, MigratesTheOlderFileOnceAndSurvivesGarbage) {
    TempWorkDir dir;
    const QString appDir = dir.file(QStringLiteral("app"));
    // The older file sits in a directory named after the application name plus ".config" under the
    // application directory, so the path is built from QCoreApplication's name.
    const QString older = appDir + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".config");
    QDir().mkpath(older);
    ClientUtility::writeFile(older + QStringLiteral("/app_info"), R"({"settings":{"page_mode":3}})");

    AppInfoStore& store = AppInfoStore::instance();
    store.load(appDir, dir.file(QStringLiteral("data")));
    EXPECT_EQ(store.value(QStringLiteral("settings"), QStringLiteral("page_mode")).toInt(), 3);

    // An existing new file wins over the older one.
    store.setValue(QStringLiteral("settings"), QStringLiteral("page_mode"), 1);
    store.load(appDir, dir.file(QStringLiteral("data")));
    EXPECT_EQ(store.value(QStringLiteral("settings"), QStringLiteral("page_mode")).toInt(), 1);

    // After broken JSON replaces the new file, page_mode comes back undefined even though the
    // older file still holds 3, so the older file is not migrated a second time.
    ClientUtility::writeFile(store.filePath(), "{broken");
    store.load(appDir, dir.file(QStringLiteral("data")));
    EXPECT_TRUE(store.value(QStringLiteral("settings"), QStringLiteral("page_mode")).isUndefined());
}
