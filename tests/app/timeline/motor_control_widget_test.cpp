#include "app/timeline/motor_control_widget.h"
#include "support/manual_ui_timer.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

namespace {

struct Pad {
    MotorControlWidget w;
    ManualUiTimer* timer = new ManualUiTimer;
    QSignalSpy sent{&w, &MotorControlWidget::motorDirectionTriggered};
    Pad() { w.setRepeatTimer(timer); }
    QPushButton* named(const char* name) { return w.findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Holds a button for ms milliseconds of the repeat timer's time.
    void hold(QPushButton* b, int ms) {
        b->setDown(true);
        emit b->pressed();
        timer->advance(ms);
        b->setDown(false);
        emit b->released();
    }
};

TEST(MotorControlWidget, NamesAndSizes) {
    Pad p;
    EXPECT_EQ(p.w.size(), QSize(70, 70));
    for (const char* name : {"yuntai_left_btn", "yuntai_up_btn", "yuntai_right_btn", "yuntai_down_btn"}) {
        QPushButton* b = p.named(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->size(), QSize(22, 19)) << name;
    }
}

// Holding for t ms sends floor(t / 300) + 1 commands of the held direction.
TEST(MotorControlWidget, HoldRepeatsEvery300Ms) {
    struct Case {
        const char* name;
        int ms;
        int direction;
        int commands;
    } cases[] = {
        {"yuntai_up_btn", 1000, 3, 4},  {"yuntai_left_btn", 0, 1, 1},     {"yuntai_right_btn", 299, 2, 1},
        {"yuntai_down_btn", 300, 4, 2}, {"yuntai_down_btn", 3000, 4, 11},
    };
    for (const Case& c : cases) {
        Pad p;
        p.hold(p.named(c.name), c.ms);
        ASSERT_EQ(p.sent.size(), c.commands) << c.name << " " << c.ms;
        for (const QList<QVariant>& args : p.sent) EXPECT_EQ(args.at(0).toInt(), c.direction) << c.name;
        // Released: nothing more follows.
        p.timer->advance(5000);
        EXPECT_EQ(p.sent.size(), c.commands);
    }
}

TEST(MotorControlWidget, ARealClickSendsOneCommand) {
    Pad p;
    p.named("yuntai_right_btn")->click();
    ASSERT_EQ(p.sent.size(), 1);
    EXPECT_EQ(p.sent.at(0).at(0).toInt(), 2);
}

TEST(MotorControlWidget, TwoButtonLayoutTurnsLeftAndRight) {
    Pad p;
    p.w.show();
    p.w.setTwoButtonLayout(true);
    EXPECT_EQ(p.w.button(MotorControlWidget::Up), nullptr);
    QPushButton* left = p.w.button(MotorControlWidget::Left);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->isVisible());
    EXPECT_EQ(left->objectName(), QStringLiteral("yuntai_left_btn"));
    EXPECT_EQ(left->size(), QSize(22, 19));
    p.hold(left, 600);
    ASSERT_EQ(p.sent.size(), 3);
    EXPECT_EQ(p.sent.at(0).at(0).toInt(), 1);

    // A direction held while the layout changes stops with one last command.
    QPushButton* right = p.w.button(MotorControlWidget::Right);
    right->setDown(true);
    emit right->pressed();
    p.w.setTwoButtonLayout(false);
    p.timer->advance(3000);
    ASSERT_EQ(p.sent.size(), 4);
    EXPECT_EQ(p.sent.at(3).at(0).toInt(), 2);
    EXPECT_FALSE(p.timer->isActive());
}

// A pad that goes out of sight (its panel hidden, the tile's stream gone)
// stops turning the camera at once: nobody can let go of a hidden button.
TEST(MotorControlWidget, HidingThePadStopsAHeldDirection) {
    const struct {
        const char* name;
        bool hideParent;
    } cases[] = {{"pad hidden", false}, {"panel hidden", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QWidget panel;
        auto* pad = new MotorControlWidget(&panel);
        auto* timer = new ManualUiTimer;
        pad->setRepeatTimer(timer);
        QSignalSpy sent(pad, &MotorControlWidget::motorDirectionTriggered);
        panel.show();
        QPushButton* up = pad->button(MotorControlWidget::Up);
        up->setDown(true);
        emit up->pressed();
        timer->advance(600);
        ASSERT_EQ(sent.size(), 2);
        if (k.hideParent)
            panel.hide();
        else
            pad->hide();
        timer->advance(3000);
        EXPECT_EQ(sent.size(), 2);
        EXPECT_FALSE(timer->isActive());
        EXPECT_FALSE(up->isDown());
        // The release that may still come sends nothing either.
        emit up->released();
        EXPECT_EQ(sent.size(), 2);
        // Shown again, the pad works as before.
        panel.show();
        pad->show();
        up->click();
        EXPECT_EQ(sent.size(), 3);
    }
}

}  // namespace
