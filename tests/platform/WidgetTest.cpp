/*
 * Drives the UI components through a live scene and checks clamping, change notification, press
 * conditions, inherited alpha, layout, scaling and hit testing. Tests build a canvas with children
 * and bind widget events to Recorder objects by name. A bound ping leaves a line in the shared
 * journal and raises the recorder's count, while a bound add changes the count only, so assertions
 * read both. Recorders also journal their lifecycle hooks, so tests that read the journal clear it
 * after setup and before the action they check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Log.h"
#include "platform/core/SceneLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Text.h"
#include "platform/ui/Widget.h"
#include "support/EngineFixture.h"

using namespace enginetest;
using eng::BoundCall;
using eng::GameObject;
using eng::Vec2;

namespace {

// Component and method are plain text, so a wrong name or argument type compiles and shows up only
// when the call runs. With argType left empty, an event can supply its own argument, as the
// dropdown does with its new index.
BoundCall call(GameObject& target, std::string method, std::string argType = "", int intArg = 0) {
    BoundCall c;
    c.target = &target;
    c.component = "Recorder";
    c.method = std::move(method);
    c.argType = std::move(argType);
    c.intArg = intArg;
    return c;
}

// Matches the whole entry, so "gm:ping" skips lifecycle lines and pings from other labels. Each
// comparison adds 0 or 1.
int countOf(const std::string& entry) {
    int n = 0;
    for (const auto& e : journal()) n += e == entry;
    return n;
}

class WidgetTest : public EngineTest {
protected:
    GameObject& makeCanvas() {
        GameObject& g = scene().createObject("Canvas");
        g.addComponent<eng::Canvas>();
        return g;
    }
    GameObject& child(GameObject& parent, const std::string& name) {
        return scene().createObject(name, &parent.transform());
    }
};

TEST_F(WidgetTest, DropdownNotifiesOnlyWhenTheValueChanges) {
    GameObject& gm = scene().createObject("GM");
    Recorder& rec = recorder(gm, "gm");
    GameObject& canvas = makeCanvas();
    auto* dd = child(canvas, "Quality").addComponent<eng::Dropdown>();
    dd->options = {"low", "mid", "high", "ultra"};
    // The handler gets the new index as its argument.
    dd->onValueChanged = {call(gm, "ping"), call(gm, "add")};
    journal().clear();

    dd->setValue(0); // the value it already holds
    EXPECT_EQ(countOf("gm:ping"), 0);

    dd->setValue(2);
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(countOf("gm:ping"), 1);
    // ping adds 1 and add receives the new index 2, so the count is 3.
    EXPECT_EQ(rec.count, 1 + 2);

    dd->setValue(2);
    EXPECT_EQ(countOf("gm:ping"), 1);

    // Leaves the value at the last index, 3, which the clamping step below starts from.
    dd->setValueWithoutNotify(3);
    EXPECT_EQ(dd->value(), 3);
    EXPECT_EQ(countOf("gm:ping"), 1);

    // Out of range clamps to the last option, which it already holds: no change, no call.
    dd->setValue(9);
    EXPECT_EQ(dd->value(), 3);
    EXPECT_EQ(countOf("gm:ping"), 1);

    // Clamps to 0, and going from 3 to 0 is a real change, so the second ping is due.
    dd->setValue(-4);
    EXPECT_EQ(dd->value(), 0);
    EXPECT_EQ(countOf("gm:ping"), 2);
    EXPECT_EQ(dd->captionText(), "low");
}

TEST_F(WidgetTest, FillAmountScrollValueAndAlphaClampToUnitRange) {
    GameObject& g = makeCanvas();
    auto* image = g.addComponent<eng::Image>();
    auto* bar = g.addComponent<eng::Scrollbar>();
    auto* group = g.addComponent<eng::CanvasGroup>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float in, out; };
    // NaN follows 1.7, which has stored 1, so the expected 0 shows that NaN is replaced and not
    // merely ignored. Comparisons with NaN are false, so a clamp built on them alone can let it
    // through.
    for (const Case& c : {Case{-0.5f, 0.0f}, Case{0.25f, 0.25f}, Case{1.7f, 1.0f}, Case{nan, 0.0f}, Case{1.0f, 1.0f}}) {
        image->setFillAmount(c.in);
        bar->setValue(c.in);
        group->setAlpha(c.in);
        EXPECT_EQ(image->fillAmount(), c.out) << c.in;
        EXPECT_EQ(bar->value(), c.out) << c.in;
        EXPECT_EQ(group->alpha(), c.out) << c.in;
    }
}

TEST_F(WidgetTest, ScrollbarNotifiesChangesWithItsNewValue) {
    GameObject& gm = scene().createObject("GM");
    recorder(gm, "gm");
    auto* bar = makeCanvas().addComponent<eng::Scrollbar>();
    bar->onValueChanged = {call(gm, "ping")};
    journal().clear();
    bar->setValue(0.0f); // held already
    bar->setValue(3.0f); // clamps to 1: a change
    bar->setValue(1.5f); // clamps to 1 again: none
    EXPECT_EQ(countOf("gm:ping"), 1);
    EXPECT_EQ(bar->value(), 1.0f);
}

TEST_F(WidgetTest, CanvasGroupAlphaMultipliesDownTheChain) {
    GameObject& root = makeCanvas();
    GameObject& panel = child(root, "Panel");
    GameObject& label = child(panel, "Label");
    auto* outer = root.addComponent<eng::CanvasGroup>();
    auto* inner = panel.addComponent<eng::CanvasGroup>();
    outer->setAlpha(0.5f);
    inner->setAlpha(0.4f);
    // The label has no group of its own and takes the product of those above it: 0.4 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(eng::CanvasGroup::effectiveAlpha(label), 0.2f);
    EXPECT_FLOAT_EQ(eng::CanvasGroup::effectiveAlpha(root), 0.5f);

    // Cuts off the groups above this one but keeps its own alpha, so 0.4 is left.
    inner->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(eng::CanvasGroup::effectiveAlpha(label), 0.4f);

    inner->ignoreParentGroups = false;
    inner->setEnabled(false); // a disabled group has no say
    EXPECT_FLOAT_EQ(eng::CanvasGroup::effectiveAlpha(label), 0.5f);

    // The refusal comes from the canvas, two levels above the label; the disabled inner group does
    // not shield it.
    outer->interactable = false;
    EXPECT_FALSE(eng::CanvasGroup::allowsInteraction(label));
}

TEST_F(WidgetTest, ButtonPressRunsBoundCallsInOrderOnlyWhenUsable) {
    GameObject& a = scene().createObject("A");
    Recorder& ra = recorder(a, "a");
    GameObject& b = scene().createObject("B");
    recorder(b, "b");
    GameObject& canvas = makeCanvas();
    GameObject& panel = child(canvas, "Panel");
    GameObject& btnObj = child(panel, "Next");
    auto* button = btnObj.addComponent<eng::Button>();
    button->onClick = {call(a, "ping"), call(b, "ping"), call(a, "add", "int", 5), call(a, "ping")};
    journal().clear();

    EXPECT_TRUE(button->press());
    EXPECT_EQ(journal(), (std::vector<std::string>{"a:ping", "b:ping", "a:ping"}));
    // add writes no journal entry, so only the count proves it ran: two pings and 5 make 7.
    EXPECT_EQ(ra.count, 2 + 5);

    // Each case below undoes its own block before the next begins, so a refused press has a single
    // cause. Clearing the journal first ties an empty one to this press.
    const auto refused = [&](const char* why) {
        journal().clear();
        EXPECT_FALSE(button->press()) << why;
        EXPECT_TRUE(journal().empty()) << why;
    };
    button->interactable = false;
    refused("not interactable");
    button->interactable = true;

    panel.setActive(false);
    refused("inactive parent");
    panel.setActive(true);

    button->setEnabled(false);
    refused("component disabled");
    button->setEnabled(true);

    panel.addComponent<eng::CanvasGroup>()->interactable = false;
    refused("canvas group not interactable");
    // The button's own flag is true here, so the colour must follow the effective state, including
    // the groups above.
    EXPECT_EQ(button->currentColor(), button->disabledColor);
}

TEST_F(WidgetTest, AFailingBoundCallIsReportedAndTheRestStillRun) {
    GameObject& a = scene().createObject("A");
    recorder(a, "a");
    GameObject& gone = scene().createObject("Gone");
    auto* button = child(makeCanvas(), "Btn").addComponent<eng::Button>();
    BoundCall badArg = call(a, "add", "string");
    badArg.stringArg = "five";
    BoundCall missing = call(gone, "ping");
    // Three calls fail in different ways before the good one: an argument type add does not take,
    // an unknown operation and a destroyed target. A press that stopped at the first error would
    // never journal "a:ping".
    button->onClick = {badArg, call(a, "nope"), missing, call(a, "ping")};
    scene().destroy(gone);
    // The frame lets the destruction complete before the press. It also runs the update hooks of
    // the remaining recorder, hence the clear that follows.
    frames(1);
    journal().clear();

    eng::LogCapture log;
    // True means the button could be pressed, not that its bound calls succeeded.
    EXPECT_TRUE(button->press());
    EXPECT_EQ(journal(), (std::vector<std::string>{"a:ping"}));
    EXPECT_TRUE(log.contains("Canvas/Btn")) << "errors name the button";
    EXPECT_TRUE(log.contains("Recorder.add"));
    EXPECT_TRUE(log.contains("no operation \"nope\""));
    EXPECT_TRUE(log.contains("target object is missing"));
}

TEST_F(WidgetTest, FindBoundToPicksAUsableButtonBoundToTypeDotOperation) {
    GameObject& gm = scene().createObject("GM");
    recorder(gm, "gm");
    GameObject& canvas = makeCanvas();
    auto* locked = child(canvas, "Locked").addComponent<eng::Button>();
    locked->onClick = {call(gm, "ping")};
    locked->interactable = false;
    GameObject& hiddenObj = child(canvas, "Hidden");
    auto* hidden = hiddenObj.addComponent<eng::Button>();
    hidden->onClick = {call(gm, "ping")};
    hiddenObj.setActive(false);
    // Created after two unusable buttons bound to the same operation, so a search without the
    // usability check could return one of those instead.
    auto* open = child(canvas, "Open").addComponent<eng::Button>();
    BoundCall byOperationOnly = call(gm, "ping");
    byOperationOnly.component.clear(); // resolved on the target by operation name
    open->onClick = {call(gm, "add", "int", 1), byOperationOnly};

    // Only the second call on this button is a ping, and it names no component, so the search must
    // look past the first call and find the type on the target.
    EXPECT_EQ(eng::Button::findBoundTo(scene(), "Recorder.ping"), open);
    EXPECT_EQ(eng::Button::findBoundTo(scene(), "Recorder.add"), open);
    // twice is a registered operation, but no button is bound to it. The next two fail on the
    // type: one names another, one gives none.
    EXPECT_EQ(eng::Button::findBoundTo(scene(), "Recorder.twice"), nullptr);
    EXPECT_EQ(eng::Button::findBoundTo(scene(), "Other.ping"), nullptr);
    EXPECT_EQ(eng::Button::findBoundTo(scene(), "ping"), nullptr);

    open->interactable = false;
    EXPECT_EQ(eng::Button::findBoundTo(scene(), "Recorder.ping"), nullptr);
}

TEST_F(WidgetTest, SceneDataCreatesWidgetsWithTheirFieldsAndBindings) {
    // The reference "gm" is the object's id, while the lookups below use its name, "GM". A
    // fillAmount of 3 is out of range, so loading has to clamp it as the setter does.
    const auto doc = nlohmann::json::parse(R"({"objects": [
        {"name": "GM", "id": "gm", "components": [{"type": "Recorder"}]},
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [800, 600]}}],
         "children": [
           {"name": "Fill", "components": [{"type": "Image", "fields": {"fillAmount": 3, "type": 3,
                                                                          "sizeDelta": [10, 20]}}]},
           {"name": "Go", "components": [{"type": "Button", "fields": {"onClick": [
               {"target": {"ref": "gm"}, "component": "Recorder", "method": "add", "argType": "int", "intArg": 4}]}},
             {"type": "Text", "fields": {"text": "Go!", "alignment": 4}}]}]}]})");
    auto loaded = eng::SceneLoader::loadJson(doc, "ui-test", engine->resources());
    // The loaded trees belong to the result until they are moved into the scene, so path lookups
    // must come after this.
    for (auto& tree : loaded.roots) scene().adopt(std::move(tree));

    auto* fill = scene().find("Canvas/Fill")->getComponent<eng::Image>();
    EXPECT_EQ(fill->fillAmount(), 1.0f);
    EXPECT_EQ(fill->type, eng::Image::Type::Filled);
    EXPECT_EQ(fill->sizeDelta, Vec2(10, 20));
    GameObject* go = scene().find("Canvas/Go");
    EXPECT_EQ(go->getComponent<eng::Text>()->alignment, eng::Text::Alignment::MiddleCenter);
    // Calling by operation name returns JSON, hence get<bool>(). The press runs the loaded
    // binding, which takes the count from 0 to 4.
    ASSERT_TRUE(go->getComponent<eng::Button>()->call("press").get<bool>());
    EXPECT_EQ(scene().find("GM")->getComponent<Recorder>()->count, 4);
}

// Layout in canvas units, scaled with the screen width (reference 1280x720).
TEST_F(WidgetTest, RectLayoutFollowsAnchorsUnderDifferentScreens) {
    GameObject& canvas = makeCanvas();
    // At 0 only the width sets the scale, so a screen 1920 wide gives 1920 / 1280 = 1.5 and a
    // height of 720 becomes 480 units.
    canvas.getComponent<eng::Canvas>()->matchWidthOrHeight = 0.0f;
    auto* panel = child(canvas, "Panel").addComponent<eng::Image>();
    panel->anchorMin = {0, 0};
    panel->anchorMax = {1, 1};
    // With stretched anchors sizeDelta is added to the parent's size: 1280 - 40 = 1240 units wide.
    panel->sizeDelta = {-40, -20}; // 20 in from the sides, 10 from top and bottom
    // A plain object in between passes the panel's rectangle through.
    GameObject& group = child(panel->gameObject(), "Group");
    auto* badge = child(group, "Badge").addComponent<eng::Text>();
    badge->anchorMin = badge->anchorMax = {1, 1};
    // The position now places the badge's own top-right corner. On a 1280-wide screen the panel
    // ends at 1260, so the badge ends at 1250 and starts at 1150.
    badge->pivot = {1, 1};
    badge->anchoredPosition = {-10, -10};
    badge->sizeDelta = {100, 50};
    auto* centred = child(canvas, "Centre").addComponent<eng::Image>();
    centred->sizeDelta = {200, 100};
    centred->anchoredPosition = {0, 50};

    struct Case {
        Vec2 screen;
        float scale;       // screen pixels per canvas unit
        Vec2 canvasSize;   // the screen in canvas units
    };
    for (const Case& c : {Case{{1280, 720}, 1.0f, {1280, 720}}, Case{{2560, 1440}, 2.0f, {1280, 720}},
                         Case{{1920, 720}, 1.5f, {1280, 480}}}) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        const float s = c.scale;
        const eng::ScreenRect p = panel->screenRect(c.screen);
        EXPECT_FLOAT_EQ(p.x, 20 * s);
        EXPECT_FLOAT_EQ(p.y, 10 * s);
        EXPECT_FLOAT_EQ(p.width, (c.canvasSize.x - 40) * s);
        EXPECT_FLOAT_EQ(p.height, (c.canvasSize.y - 20) * s);

        const eng::ScreenRect b = badge->screenRect(c.screen);
        // Pinned to the panel's top-right corner, 10 units in.
        EXPECT_FLOAT_EQ(b.x + b.width, (c.canvasSize.x - 20 - 10) * s);
        EXPECT_FLOAT_EQ(b.y + b.height, (c.canvasSize.y - 10 - 10) * s);
        EXPECT_FLOAT_EQ(b.width, 100 * s);
        EXPECT_FLOAT_EQ(b.height, 50 * s);

        const eng::ScreenRect m = centred->screenRect(c.screen);
        EXPECT_FLOAT_EQ(m.center().x, c.screen.x / 2);
        // Offsets are in canvas units and y grows upwards: at scale 2 the 50 becomes 100 pixels,
        // which puts the centre at 720 + 100 = 820.
        EXPECT_FLOAT_EQ(m.center().y, c.screen.y / 2 + 50 * s);
        EXPECT_FLOAT_EQ(m.width, 200 * s);
    }
}

TEST_F(WidgetTest, CanvasBlendsWidthAndHeightInLogScale) {
    eng::Canvas& c = *makeCanvas().getComponent<eng::Canvas>();
    c.matchWidthOrHeight = 1.0f;
    EXPECT_FLOAT_EQ(c.scaleFor({2560, 720}), 1.0f); // follows the height only
    c.matchWidthOrHeight = 0.5f;
    // Twice as wide, half as high: the two cancel.
    EXPECT_FLOAT_EQ(c.scaleFor({2560, 360}), 1.0f);
    // In this mode the screen size no longer matters; 640x480 gets the fixed factor.
    c.scaleMode = eng::Canvas::ScaleMode::ConstantPixelSize;
    c.scaleFactor = 2.0f;
    EXPECT_FLOAT_EQ(c.scaleFor({640, 480}), 2.0f);
}

TEST_F(WidgetTest, RaycastFindsTheTopmostTargetThatTakesHits) {
    GameObject& canvas = makeCanvas();
    auto* under = child(canvas, "Under").addComponent<eng::Button>();
    GameObject& overObj = child(canvas, "Over");
    auto* over = overObj.addComponent<eng::Image>();
    const Vec2 screen{1280, 720};
    const Vec2 middle{640, 360};
    EXPECT_EQ(eng::Widget::raycast(scene(), middle, screen), over); // drawn later, on top
    over->raycastTarget = false;
    EXPECT_EQ(eng::Widget::raycast(scene(), middle, screen), under);
    over->raycastTarget = true;
    // raycastTarget is on again, so it is the group alone that takes the image out of hit testing.
    overObj.addComponent<eng::CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(eng::Widget::raycast(scene(), middle, screen), under);
    // The corner lies outside both centred widgets, and the canvas itself does not count as a hit.
    EXPECT_EQ(eng::Widget::raycast(scene(), {5, 5}, screen), nullptr);
}

} // namespace
