/*
 * Checks the rule that lets a page open an address only after a user press. The first table feeds
 * BrowserUserActivation timed grants and openings and compares each consume result. A press allows
 * one opening, and only until kLifetimeMs has passed. The second table checks which mouse and key
 * events BrowserView::isUserActivation counts as a press.
 */
#include "controls/browser_user_activation.h"
#include "controls/browser_view.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Each press of the user lets the page open one address, for a while.
TEST(BrowserUserActivation, EachPressOpensOnceAndOnlyForAWhile) {
    // Cases sit exactly at and one past the end of a press's life: a press at 100 allows an
    // opening at 100 + life but not at 101 + life.
    const qint64 life = BrowserUserActivation::kLifetimeMs;
    // At a time, a press ('p') or an opening asked for ('o') and whether it
    // is let through.
    struct Step {
        qint64 at;
        char what;
        bool allowed;
    };
    struct Case {
        const char* what;
        QList<Step> steps;
    };
    const Case cases[] = {
        {"no press", {{0, 'o', false}, {10, 'o', false}}},
        {"one press, five openings",
         {{100, 'p', false},
          {120, 'o', true},
          {121, 'o', false},
          {122, 'o', false},
          {123, 'o', false},
          {124, 'o', false}}},
        {"two presses, two openings",
         {{100, 'p', false}, {120, 'o', true}, {200, 'p', false}, {220, 'o', true}, {230, 'o', false}}},
        {"two presses before an opening", {{100, 'p', false}, {110, 'p', false}, {120, 'o', true}, {130, 'o', false}}},
        {"at the end of its life", {{100, 'p', false}, {100 + life, 'o', true}}},
        {"after its life", {{100, 'p', false}, {101 + life, 'o', false}}},
        {"after its life, then pressed again",
         {{100, 'p', false}, {101 + life, 'o', false}, {200 + life, 'p', false}, {210 + life, 'o', true}}},
        {"the clock went back", {{100, 'p', false}, {99, 'o', false}}},
    };
    // A fresh BrowserUserActivation for each case, so no grant carries over into the next case.
    for (const Case& c : cases) {
        BrowserUserActivation a;
        for (int i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps.at(i);
            // Presses only grant at their time. Only openings are checked, and each failure names
            // the case and the step index.
            if (s.what == 'p')
                a.grant(s.at);
            else
                EXPECT_EQ(a.consume(s.at), s.allowed) << c.what << ", step " << i;
        }
    }
}

// Button presses and double clicks count, releases and moves do not. Return and space key presses
// count, letters and key releases do not.
TEST(BrowserUserActivation, MouseButtonsAndActivatingKeysCountOtherInputDoesNot) {
    const QPointF p(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // The last constructor argument marks the event as auto-repeat, a key held down, which must
    // not count.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent enterUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    struct Case {
        const char* what;
        const QEvent* event;
        bool activates;
    };
    const Case cases[] = {
        {"button press", &press, true},
        {"double click", &doubleClick, true},
        {"button release", &release, false},
        {"mouse move", &move, false},
        {"Return", &enter, true},
        {"space", &space, true},
        {"Return held down", &held, false},
        {"a letter", &letter, false},
        {"Return released", &enterUp, false},
    };
    for (const Case& c : cases) EXPECT_EQ(BrowserView::isUserActivation(c.event), c.activates) << c.what;
}

}  // namespace
