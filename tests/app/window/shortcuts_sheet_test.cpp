// The sheet of keys: opened by F1 on the camera page and from the user
// menu, without a nested event loop; every line in English and Chinese.
#include "app/window/shortcuts_sheet.h"
#include "app/window/face_menu.h"
#include "app/window/language_switcher.h"
#include "app/window/main_window_ui.h"
#include "support/wait_for.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct SheetFixture {
    SheetFixture() {
        cams.add(QStringLiteral("7100"));
        ui = new MainWindowUI(&window);
        window.resize(1200, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        ui->setStatus(MainWindowUI::LoadingDevices);
        ui->onDeviceListLoaded(cams.list());
    }
    ~SheetFixture() { QApplication::setActiveWindow(nullptr); }
    WindowTestEnv env;
    TestCameras cams;
    QWidget window;
    MainWindowUI* ui = nullptr;
};

QStringList texts(ShortcutsSheet* sheet) {
    QStringList all = sheet->shownTexts();
    all << sheet->findChild<QLabel*>(QStringLiteral("shortcuts_head_"))->text();
    return all;
}

}  // namespace

TEST(ShortcutsSheet, F1AndTheUserMenuOpenItAndEscapeClosesIt) {
    SheetFixture f;
    ASSERT_EQ(f.ui->shortcutsSheet(), nullptr);
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_F1);
    ShortcutsSheet* sheet = f.ui->shortcutsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->shownTexts().size(), ShortcutsSheet::lines().size());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());

    QAction* entry = f.ui->faceMenu()->findChild<QAction*>(QStringLiteral("QMenuShortcuts"));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->text().isEmpty());
    entry->trigger();
    EXPECT_EQ(f.ui->shortcutsSheet(), sheet);  // the same sheet again
    EXPECT_TRUE(sheet->isVisible());
    saveShot(sheet, QStringLiteral("shortcuts_sheet"));
}

TEST(ShortcutsSheet, EveryLineInEnglishAndChinese) {
    SheetFixture f;
    // In the program's look: the keys' padding is the style sheet's.
    QFile css(QStringLiteral(":/res/css/general.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    f.window.setStyleSheet(QString::fromUtf8(css.readAll()));
    // Chinese first: the English lines are the longer ones.
    ASSERT_TRUE(LanguageSwitcher::switchTo(1));
    ASSERT_TRUE(LanguageSwitcher::switchTo(0));
    QCoreApplication::processEvents();
    f.ui->showShortcuts();
    ShortcutsSheet* sheet = f.ui->shortcutsSheet();
    ASSERT_NE(sheet, nullptr);
    const QStringList chinese = texts(sheet);
    EXPECT_EQ(chinese.last(), QStringLiteral("键盘快捷键"));
    saveShot(sheet, QStringLiteral("shortcuts_sheet_zh"));
    const QString menuChinese = f.ui->faceMenu()->findChild<QAction*>(QStringLiteral("QMenuShortcuts"))->text();

    sheet->close();
    ASSERT_TRUE(LanguageSwitcher::switchTo(1));
    QCoreApplication::processEvents();
    f.ui->showShortcuts();
    QCoreApplication::processEvents();
    const QStringList english = texts(sheet);
    ASSERT_EQ(english.size(), chinese.size());
    EXPECT_EQ(english.first(), QStringLiteral("Grid"));
    for (int i = 0; i < english.size(); ++i) {
        EXPECT_FALSE(chinese[i].isEmpty()) << i;
        EXPECT_NE(chinese[i], english[i]) << english[i].toStdString();
    }
    EXPECT_NE(f.ui->faceMenu()->findChild<QAction*>(QStringLiteral("QMenuShortcuts"))->text(), menuChinese);
    // Laid out again in the other language, no key is cut.
    for (QLabel* key : sheet->findChildren<QLabel*>(QStringLiteral("shortcuts_key_")))
        EXPECT_GE(key->width(), key->sizeHint().width()) << key->text().toStdString();
    saveShot(sheet, QStringLiteral("shortcuts_sheet_en"));
    // Back to the language the other tests start from.
    EXPECT_TRUE(LanguageSwitcher::switchTo(0));
    QCoreApplication::removeTranslator(LanguageSwitcher::appTranslator());
}
