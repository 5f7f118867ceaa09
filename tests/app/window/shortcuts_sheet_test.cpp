// The sheet of keys: opened by F1 on the camera page and from the user
// menu, without a nested event loop; every line in English and Chinese.
#include "app/window/shortcuts_sheet.h"
#include "app/window/face_menu.h"
#include "app/window/grid_keyboard.h"
#include "app/window/language_switcher.h"
#include "app/window/main_window_ui.h"
#include "support/wait_for.h"
#include "test_cameras.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMetaEnum>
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

// The sheet and the keyboard read one table: every key the keyboard acts on
// is on the sheet, on the line of what it does, and every key on the sheet
// does what its line says.
TEST(ShortcutsSheet, AgreesWithTheKeyboard) {
    WindowTestEnv env;
    ShortcutsSheet sheet;
    const QStringList texts = sheet.shownTexts();
    const QList<QStringList> caps = sheet.shownKeys();
    ASSERT_EQ(caps.size(), texts.size());
    const auto shown = [&](const GridKeyboard::Key& k) {
        const QString text = QCoreApplication::translate("ShortcutsSheet", k.label);
        for (int i = 0; i < texts.size(); ++i)
            if (texts[i] == text && caps[i].contains(QString::fromUtf8(k.cap))) return true;
        return false;
    };
    using Action = GridKeyboard::Action;
    using M = Qt::KeyboardModifiers;
    const M mods[] = {Qt::NoModifier,
                      Qt::ShiftModifier,
                      Qt::ControlModifier,
                      Qt::AltModifier,
                      Qt::MetaModifier,
                      Qt::KeypadModifier,
                      Qt::ShiftModifier | Qt::KeypadModifier,
                      Qt::ControlModifier | Qt::KeypadModifier,
                      Qt::ControlModifier | Qt::ShiftModifier};
    QList<int> keys;
    for (int key = 0x20; key <= 0xff; ++key) keys << key;
    for (int key = Qt::Key_Escape; key <= Qt::Key_F35; ++key) keys << key;
    QSet<int> acted;
    for (int key : keys) {
        for (M m : mods) {
            const Action a = GridKeyboard::actionFor(key, m);
            if (a == Action::None) continue;
            acted << int(a);
            // A row of the table for this key and action, shown on the sheet.
            bool found = false;
            for (const GridKeyboard::Key& k : GridKeyboard::keys())
                if (k.key == key && k.action == a && shown(k)) found = true;
            EXPECT_TRUE(found) << QKeySequence(key).toString().toStdString() << " modifiers " << int(m);
        }
    }
    // Every action has a key, and every row is reached as written (none is
    // hidden behind another row).
    const QMetaEnum actions = QMetaEnum::fromType<Action>();
    for (int i = 0; i < actions.keyCount(); ++i) {
        if (Action(actions.value(i)) == Action::None) continue;
        EXPECT_TRUE(acted.contains(actions.value(i))) << actions.key(i);
    }
    for (const GridKeyboard::Key& k : GridKeyboard::keys()) {
        if (!k.key) continue;
        EXPECT_EQ(GridKeyboard::actionFor(k.key, k.modifiers), k.action) << k.cap;
    }
    // Every cap on the sheet is a key of the table with the line's text.
    for (int i = 0; i < texts.size(); ++i) {
        for (const QString& cap : caps[i]) {
            bool known = false;
            for (const GridKeyboard::Key& k : GridKeyboard::keys())
                known = known || (k.key && QString::fromUtf8(k.cap) == cap &&
                                  QCoreApplication::translate("ShortcutsSheet", k.label) == texts[i]);
            EXPECT_TRUE(known) << cap.toStdString() << " " << texts[i].toStdString();
        }
    }
}
