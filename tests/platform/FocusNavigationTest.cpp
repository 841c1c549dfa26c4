/*
 * Builds a small screen and a panel, feeds key states and pointer presses to the focus system
 * frame by frame, and checks which element is focused, whether its ring shows and what was
 * operated. Button clicks and the screen's Back are bound to recorders, whose journal entries are
 * counted to prove that something did or did not fire. Changes to objects and scopes take effect
 * on focus only after a frame has run, so the tests step one before they look.
 */
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/FocusNavigation.h"
#include "platform/ui/FocusScope.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "support/EngineFixture.h"

using namespace enginetest;
using eng::BoundCall;
using eng::FocusNavigation;
using eng::GameObject;

namespace {

// When the call fires, the target's recorder adds its label and ":ping" to the journal, which is
// what pings() counts.
BoundCall ping(GameObject& target) {
    BoundCall c;
    c.target = &target;
    c.component = "Recorder";
    c.method = "ping";
    return c;
}

BoundCall setActive(GameObject& target, bool on) {
    BoundCall c;
    c.target = &target;
    c.component = "GameObject";
    c.method = "SetActive";
    c.argType = "bool";
    c.boolArg = on;
    return c;
}

// A screen of four buttons in a 2×2 grid (A B / C D) under a scope whose Back pings "back", and
// a panel with two buttons under a scope of its own whose Back closes it.
class FocusNavigationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // All the buttons share this target, so pings("gm") counts presses without telling which
        // button was pressed; focusedName() answers that.
        GameObject& gm = scene().createObject("GM");
        recorder(gm, "gm");
        GameObject& backTarget = scene().createObject("BackTarget");
        recorder(backTarget, "back");
        canvas = &scene().createObject("Canvas");
        canvas->addComponent<eng::Canvas>();
        screenScope = canvas->addComponent<eng::FocusScope>();
        screenScope->onBack = {ping(backTarget)};
        a = button("A", -100, 100, gm);
        b = button("B", 100, 100, gm);
        c = button("C", -100, -100, gm);
        d = button("D", 100, -100, gm);
        panel = &scene().createObject("Panel", &canvas->transform());
        panelScope = panel->addComponent<eng::FocusScope>();
        panelScope->onBack = {setActive(*panel, false)};
        p1 = button("P1", 0, 50, gm, panel);
        p2 = button("P2", 0, -50, gm, panel);
        // P2 is the lower button. Choosing it lets the tests tell an explicit first selection from
        // the top-left default, which would be P1.
        panelScope->firstSelected = &p2->gameObject();
        // The panel starts closed, and one frame lets the focus settle on the screen. Clearing the
        // journal afterwards makes every count start at zero.
        panel->setActive(false);
        frames(1);
        journal().clear();
    }
    eng::Button* button(const std::string& name, float x, float y, GameObject& target, GameObject* parent = nullptr) {
        // Without a parent the button goes under the canvas, so canvas must be set before the
        // first call.
        GameObject& g = scene().createObject(name, &(parent ? *parent : *canvas).transform());
        auto* btn = g.addComponent<eng::Button>();
        btn->anchoredPosition = {x, y};
        btn->sizeDelta = {120, 60};
        btn->onClick = {ping(target)};
        return btn;
    }
    // One frame sees the key down and one sees it up. Without the second, another tap of the same
    // key would look like the key still being held. Each tap therefore advances two frames.
    void tap(const char* key) {
        eng::Input::setKey(key, true);
        frames(1);
        eng::Input::setKey(key, false);
        frames(1);
    }
    std::string focusedName() const {
        const eng::Selectable* f = FocusNavigation::focused();
        return f ? f->gameObject().name() : "(none)";
    }
    int pings(const std::string& label) const {
        int n = 0;
        // The comparison yields 0 or 1, so n grows by one for each entry that matches exactly.
        for (const auto& e : journal()) n += e == label + ":ping";
        return n;
    }

    GameObject* canvas = nullptr;
    GameObject* panel = nullptr;
    eng::FocusScope* screenScope = nullptr;
    eng::FocusScope* panelScope = nullptr;
    eng::Button *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *p1 = nullptr, *p2 = nullptr;
};

TEST_F(FocusNavigationTest, FirstKeyOnlyShowsTheFocusThenArrowsMoveSpatially) {
    EXPECT_EQ(focusedName(), "A"); // top-left
    EXPECT_FALSE(FocusNavigation::ringVisible());
    tap("Return");
    EXPECT_TRUE(FocusNavigation::ringVisible());
    EXPECT_EQ(pings("gm"), 0) << "a hidden focus must not be pressed";

    struct Step {
        const char* key;
        const char* expect;
    };
    // Right, down, left, up around the grid; a key with nothing that way keeps the focus.
    const Step steps[] = {{"RightArrow", "B"}, {"RightArrow", "B"}, {"DownArrow", "D"}, {"LeftArrow", "C"},
                          {"DownArrow", "C"},  {"UpArrow", "A"},    {"PadRight", "B"},  {"PadDown", "D"}};
    for (const Step& s : steps) {
        tap(s.key);
        EXPECT_EQ(focusedName(), s.expect) << "after " << s.key;
    }
}

TEST_F(FocusNavigationTest, TabWrapsInReadingOrderAndSkipsWhatCannotBeUsed) {
    tap("Tab"); // shows
    // Reading order is A, B, C, D. With C unusable, four tabs from A give B, D, then A by
    // wrapping, then B.
    c->interactable = false;
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        tap("Tab");
        seen.push_back(focusedName());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "D", "A", "B"}));
    // Shift is held through both frames of the tap, which turns the direction round: from B back
    // to A.
    eng::Input::setKey("LeftShift", true);
    tap("Tab");
    eng::Input::setKey("LeftShift", false);
    EXPECT_EQ(focusedName(), "A");
    // The focused button going away moves the focus to a usable one.
    a->gameObject().setActive(false);
    frames(1);
    EXPECT_EQ(focusedName(), "B");
}

TEST_F(FocusNavigationTest, SubmitOperatesButtonsTogglesAndDropdowns) {
    // This only makes the ring visible. Without it the PadA press would be spent on showing the
    // focus and nothing would be pinged.
    tap("Tab");
    tap("PadA");
    EXPECT_EQ(pings("gm"), 1);

    // Swap the grid for a toggle, a drop-down and a slider.
    for (eng::Button* btn : {a, b, c, d}) btn->gameObject().setActive(false);
    auto* toggle = scene().createObject("Toggle", &canvas->transform()).addComponent<eng::Toggle>();
    // The toggle is placed above and the slider below the drop-down, so DownArrow visits them in
    // that order.
    toggle->anchoredPosition = {0, 200};
    auto* drop = scene().createObject("Drop", &canvas->transform()).addComponent<eng::Dropdown>();
    drop->options = {"low", "mid", "high"};
    // Index 2 is the last of three options, so a single Return has to wrap to 0.
    drop->setValueWithoutNotify(2);
    auto* slider = scene().createObject("Slider", &canvas->transform()).addComponent<eng::Slider>();
    slider->anchoredPosition = {0, -200};
    slider->setValueWithoutNotify(0.5f);
    frames(1);
    ASSERT_EQ(focusedName(), "Toggle");
    tap("Return");
    // A new toggle is on, so one Return turns it off.
    EXPECT_FALSE(toggle->isOn());
    tap("DownArrow");
    tap("Return");
    EXPECT_EQ(drop->value(), 0) << "Return steps the options and wraps";
    tap("DownArrow");
    ASSERT_EQ(focusedName(), "Slider");
    tap("RightArrow");
    // One key press moves the slider by 0.1: from 0.5 to 0.6, then two presses left to 0.4. The
    // tolerance absorbs float rounding.
    EXPECT_NEAR(slider->value(), 0.6f, 1e-5f);
    tap("LeftArrow");
    tap("LeftArrow");
    EXPECT_NEAR(slider->value(), 0.4f, 1e-5f);
    EXPECT_EQ(focusedName(), "Slider") << "left/right stay on a slider";
}

TEST_F(FocusNavigationTest, AnOpenPanelHoldsTheFocusAndBackClosesIt) {
    tap("Tab");
    tap("Tab");
    ASSERT_EQ(focusedName(), "B");
    panel->setActive(true);
    // The focus moves to the newly opened panel during this frame.
    frames(1);
    EXPECT_EQ(focusedName(), "P2") << "the panel's first selection";
    tap("UpArrow");
    EXPECT_EQ(focusedName(), "P1");
    tap("LeftArrow"); // the screen's buttons under the panel are out of reach
    EXPECT_EQ(focusedName(), "P1");
    tap("Escape");
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(pings("back"), 0) << "Back closes the panel, not the screen";
    frames(1);
    EXPECT_EQ(focusedName(), "B") << "the focus comes back where it was";
    // PadB is Back as well. With the panel gone it reaches the screen's scope, whose call is
    // counted once.
    tap("PadB");
    EXPECT_EQ(pings("back"), 1);
    // Reopened, the panel starts at its first selection again.
    panel->setActive(true);
    frames(1);
    // P1 was focused when the panel closed, so landing on P2 shows that a panel does not resume
    // its old place as the screen does.
    EXPECT_EQ(focusedName(), "P2");
}

TEST_F(FocusNavigationTest, APointerPressHidesTheRingAndTheKeysGoOnFromThere) {
    tap("Tab");
    ASSERT_TRUE(FocusNavigation::ringVisible());
    // The pressed element is handed over directly, with no pointer input simulated, and the focus
    // follows at once without a frame.
    FocusNavigation::pointerPressed(scene(), d);
    EXPECT_FALSE(FocusNavigation::ringVisible());
    EXPECT_EQ(focusedName(), "D");
    tap("UpArrow"); // shows the ring again, where the pointer was
    EXPECT_EQ(focusedName(), "D");
    tap("UpArrow");
    EXPECT_EQ(focusedName(), "B");
    // A press on a button the open panel covers does not take the focus out of the panel.
    panel->setActive(true);
    frames(1);
    FocusNavigation::pointerPressed(scene(), a);
    EXPECT_EQ(focusedName(), "P2");
}

TEST_F(FocusNavigationTest, ScreensWithoutAScopeHaveNoFocus) {
    // Both scopes are switched off, so there is nothing left to hold a focus or answer Back.
    screenScope->setEnabled(false);
    panelScope->setEnabled(false);
    frames(1);
    tap("Tab");
    tap("Return");
    tap("Escape");
    EXPECT_EQ(FocusNavigation::focused(), nullptr);
    // Counts cannot be negative, so a sum of zero means that neither target was called.
    EXPECT_EQ(pings("gm") + pings("back"), 0);
}

} // namespace
