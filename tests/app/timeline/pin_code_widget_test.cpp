/*
 * Tests a PIN entry made of four one-character fields, driven through real key clicks. Panel shows
 * the widget and makes it the active window, and routes each key to whichever field is enabled at
 * that moment. The tests check three things: exactly one field takes input at a time, a digit
 * moves input to the next field, and Backspace moves it back. After four digits, pinCodeChanged
 * carries the code, and reset() returns to an empty first field.
 */
#include "app/timeline/pin_code_widget.h"
#include "app/timeline/pin_code_line_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Panel {
    PinCodeWidget w;
    Panel() {
        w.show();
        // Activating the window lets keyboard focus land in a field, which the hasFocus checks
        // rely on.
        QApplication::setActiveWindow(&w);
    }
    PinCodeLineEdit* f(int i) { return w.field(i); }
    // The one field that takes input.
    int enabledField() {
        // -1 means no field is enabled. A second enabled field fails the test, but the scan goes
        // on and returns the last one found.
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (f(i)->isEnabled()) {
                EXPECT_EQ(found, -1) << "more than one field enabled";
                found = i;
            }
        return found;
    }
    // Each key goes to the field that takes input at that moment.
    void type(const QString& keys) {
        // The enabled field is looked up again for every character. For "1b", '1' goes to field 0
        // and advances, then 'b' goes to field 1.
        for (QChar c : keys) QTest::keyClicks(f(enabledField()), QString(c));
    }
    void key(Qt::Key k) { QTest::keyClick(f(enabledField()), k); }
};

TEST(PinCodeLineEdit, KeepsOneDigitOnly) {
    PinCodeLineEdit edit;
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit.maxLength(), 1);
    EXPECT_EQ(edit.contextMenuPolicy(), Qt::NoContextMenu);
    QSignalSpy entered(&edit, &PinCodeLineEdit::textEntered);
    QSignalSpy deleted(&edit, &PinCodeLineEdit::textDeleted);
    struct Case {
        const char* keys;
        const char* left;
    } cases[] = {{"a", ""}, {"-", ""}, {" ", ""}, {"7", "7"}};
    for (const Case& c : cases) {
        edit.clear();
        QTest::keyClicks(&edit, QString::fromLatin1(c.keys));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.left)) << c.keys;
    }
    // Only the digit emitted textEntered; the rejected keys emitted nothing.
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered.at(0).at(0).toString(), QStringLiteral("7"));
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_TRUE(edit.text().isEmpty());
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Backspace on the already emptied field still emits textDeleted, so each of the two keys
    // counts once.
    EXPECT_EQ(deleted.size(), 2);
}

TEST(PinCodeWidget, StartsInTheFirstField) {
    Panel p;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.f(i)->objectName(), QStringLiteral("lineEditPin%1").arg(i));
    EXPECT_EQ(p.enabledField(), 0);
    EXPECT_TRUE(p.f(0)->hasFocus());
}

TEST(PinCodeWidget, ALetterDoesNotAdvance) {
    Panel p;
    p.type(QStringLiteral("x"));
    EXPECT_EQ(p.enabledField(), 0);
    EXPECT_TRUE(p.f(0)->text().isEmpty());
    p.type(QStringLiteral("1b"));
    EXPECT_EQ(p.enabledField(), 1);
    EXPECT_TRUE(p.f(1)->text().isEmpty());
}

TEST(PinCodeWidget, FourDigitsReportTheCode) {
    Panel p;
    QSignalSpy code(&p.w, &PinCodeWidget::pinCodeChanged);
    // Three digits fill fields 0 to 2 and enable field 3; no code is sent before the fourth.
    p.type(QStringLiteral("482"));
    EXPECT_EQ(p.enabledField(), 3);
    EXPECT_EQ(code.size(), 0);
    p.type(QStringLiteral("9"));
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(code.at(0).at(0).toString(), QStringLiteral("4829"));
}

TEST(PinCodeWidget, BackspaceInField2SelectsField1) {
    Panel p;
    QSignalSpy code(&p.w, &PinCodeWidget::pinCodeChanged);
    p.type(QStringLiteral("12"));
    ASSERT_EQ(p.enabledField(), 2);
    p.key(Qt::Key_Backspace);
    EXPECT_EQ(p.enabledField(), 1);
    EXPECT_TRUE(p.f(1)->hasFocus());
    EXPECT_EQ(p.f(1)->text(), QStringLiteral("2"));
    EXPECT_EQ(p.f(1)->selectedText(), QStringLiteral("2")) << "typing replaces the digit";
    // Typing over it, even the same digit, moves on again.
    p.type(QStringLiteral("2"));
    EXPECT_EQ(p.enabledField(), 2);
    p.type(QStringLiteral("34"));
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(code.at(0).at(0).toString(), QStringLiteral("1234"));
    // Field 0 has nowhere to step back to.
    p.w.reset();
    p.key(Qt::Key_Backspace);
    EXPECT_EQ(p.enabledField(), 0);
}

TEST(PinCodeWidget, ResetAfterAWrongCode) {
    Panel p;
    QSignalSpy code(&p.w, &PinCodeWidget::pinCodeChanged);
    p.type(QStringLiteral("0000"));
    p.w.reset();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(p.f(i)->text().isEmpty()) << i;
    EXPECT_EQ(p.enabledField(), 0);
    p.type(QStringLiteral("5678"));
    // The second emission follows the reset; the first carried "0000".
    ASSERT_EQ(code.size(), 2);
    EXPECT_EQ(code.at(1).at(0).toString(), QStringLiteral("5678"));
}

}  // namespace
