/*
 * Drives the engine's object and component life cycle through a scene and checks what comes out.
 * Most tests attach recorders, run frames, and compare the shared journal of "label:hook" strings
 * with the expected order; others check scene lookups, copied references or weak references
 * directly. Because the journal keeps growing, a test clears it after setup so that its
 * expectation covers just the step under test. Destruction requested through the scene is checked
 * after a further frame, since it takes effect at the end of one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"

using namespace enginetest;
using eng::GameObject;

namespace {
// Returns a copy of the journal in its original order, minus entries containing a colon followed
// by the hook: "fixed" drops "a:fixed" and keeps "a:update". Tests that run frames of default
// length use it, so their expectations do not depend on how many fixed steps fell into a frame.
// The match is on a substring, so a longer hook name beginning with the same letters would be
// dropped too.
std::vector<std::string> journalWithout(const std::string& hook) {
    std::vector<std::string> out;
    for (const auto& e : journal())
        if (e.find(":" + hook) == std::string::npos) out.push_back(e);
    return out;
}
} // namespace

TEST_F(EngineTest, FrameOrderAcrossComponents) {
    GameObject& a = scene().createObject("A");
    recorder(a, "a");
    // Components added to an active object wake at once (before the test could label it).
    EXPECT_EQ(journal(), (std::vector<std::string>{"r:awake", "r:enable"}));
    // The wake entries carry the default label "r" because they were written before "a" was set;
    // they must go before the frame is compared.
    journal().clear();
    // The frame length is given explicitly because the expectation includes exactly one fixed
    // step.
    frames(1, 0.02);
    EXPECT_EQ(journal(), (std::vector<std::string>{"a:start", "a:fixed", "a:update", "a:late"}));
}

TEST_F(EngineTest, InactiveObjectWakesOnActivationInHierarchyOrder) {
    GameObject& parent = scene().createObject("P");
    // Switched off before any component is added, so neither the parent's recorder nor that of a
    // child created beneath it wakes yet.
    parent.setActive(false);
    recorder(parent, "p");
    GameObject& child = scene().createObject("C", &parent.transform());
    recorder(child, "c");
    EXPECT_TRUE(journal().empty());
    parent.setActive(true);
    EXPECT_EQ(journal(), (std::vector<std::string>{"p:awake", "p:enable", "c:awake", "c:enable"}));
    journal().clear();
    parent.setActive(false);
    EXPECT_EQ(journal(), (std::vector<std::string>{"p:disable", "c:disable"}));
    // The child loses its effective state through the parent, while its own flag stays set; that
    // flag is what lets it wake again with the parent.
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
}

TEST_F(EngineTest, DisabledComponentGetsNoFrameCallsAndStartWaits) {
    GameObject& a = scene().createObject("A");
    Recorder& r = recorder(a, "a");
    // The component has already woken on the active object but no frame has run, so its start is
    // still pending when it is disabled.
    r.setEnabled(false);
    journal().clear();
    frames(3);
    EXPECT_TRUE(journal().empty());
    r.setEnabled(true);
    frames(1);
    // Enabling again does not repeat awake, and the start held back for three frames comes before
    // the first update.
    EXPECT_EQ(journalWithout("fixed"), (std::vector<std::string>{"a:enable", "a:start", "a:update", "a:late"}));
}

TEST_F(EngineTest, ComponentCreatedDuringFrameStartsNextFrame) {
    GameObject& a = scene().createObject("A");
    recorder(a, "a");
    frames(1);
    journal().clear();
    // Created between frames: first-frame call comes before its first per-frame call.
    recorder(a, "b");
    frames(1);
    std::vector<std::string> j = journalWithout("fixed");
    // Gives the index of an entry, or j.size() when it is absent, so a missing "b:start" fails
    // both comparisons below.
    auto pos = [&](const std::string& s) { return std::find(j.begin(), j.end(), s) - j.begin(); };
    EXPECT_LT(pos("b:start"), pos("b:update"));
    // The newcomer starts before even the older component updates, so starts precede the whole
    // update pass.
    EXPECT_LT(pos("b:start"), pos("a:update"));
}

TEST_F(EngineTest, DestroyTakesEffectAtEndOfFrameChildrenFirst) {
    GameObject& p = scene().createObject("P");
    recorder(p, "p");
    GameObject& c = scene().createObject("C", &p.transform());
    recorder(c, "c");
    eng::Ref<GameObject> ref(&p), childRef(&c);
    journal().clear();
    scene().destroy(p);
    EXPECT_TRUE(ref);  // still there until the end of the frame
    frames(1);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_FALSE(childRef);
    std::vector<std::string> j = journalWithout("fixed");
    // Compares just the last four entries, as the objects may still have run their steps earlier
    // in that frame. Disabling goes from parent to child, destroying from child to parent.
    EXPECT_EQ(std::vector<std::string>(j.end() - 4, j.end()),
              (std::vector<std::string>{"p:disable", "c:disable", "c:destroy", "p:destroy"}));
    EXPECT_EQ(scene().find("P"), nullptr);
}

TEST_F(EngineTest, FindByTagAndTypeSeeOnlyActiveObjects) {
    GameObject& a = scene().createObject("A");
    a.setTag("Player");
    recorder(a, "a");
    EXPECT_EQ(scene().findWithTag("Player"), &a);
    EXPECT_NE(scene().findObjectOfType<Recorder>(), nullptr);
    a.setActive(false);
    EXPECT_EQ(scene().findWithTag("Player"), nullptr);
    EXPECT_EQ(scene().findObjectOfType<Recorder>(), nullptr);
    // Passing true includes components on inactive objects.
    EXPECT_NE(scene().findObjectOfType<Recorder>(true), nullptr);
}

TEST_F(EngineTest, FindByTypeSeesDerivedClassesInCreationOrderAsComponentsComeAndGo) {
    GameObject& a = scene().createObject("A");
    auto* text = a.addComponent<eng::Text>();
    recorder(a, "a");
    auto* image = a.addComponent<eng::Image>();
    GameObject& b = scene().createObject("B");
    b.setActive(false);
    auto* button = b.addComponent<eng::Button>();
    auto* text2 = b.addComponent<eng::Text>();
    using Widgets = std::vector<eng::Widget*>;
    using Selectables = std::vector<eng::Selectable*>;
    // The order is that of creation across objects, not grouped by type: text and image on A, then
    // button and text2 on the inactive B. A button also counts as a Selectable and as a Widget.
    EXPECT_EQ(scene().findObjectsOfType<eng::Widget>(true), (Widgets{text, image, button, text2}));
    EXPECT_EQ(scene().findObjectsOfType<eng::Widget>(), (Widgets{text, image}));
    EXPECT_EQ(scene().findObjectsOfType<eng::Selectable>(true), (Selectables{button}));
    EXPECT_EQ(scene().findObjectOfType<eng::Text>(true), text);

    // Added once the lists exist: a class they have seen and one they have not.
    GameObject& c = scene().createObject("C");
    auto* image2 = c.addComponent<eng::Image>();
    auto* selectable = c.addComponent<eng::Selectable>();
    // Destroys single components, not their object: A and its recorder remain, as the last check
    // confirms.
    scene().destroy(*image);
    scene().destroy(*text);
    // The removals need the end of a frame before the searches reflect them.
    frames(1);
    EXPECT_EQ(scene().findObjectsOfType<eng::Widget>(true), (Widgets{button, text2, image2, selectable}));
    EXPECT_EQ(scene().findObjectsOfType<eng::Selectable>(true), (Selectables{button, selectable}));
    // The one Text left, text2, sits on the inactive B, so the default search finds nothing.
    EXPECT_EQ(scene().findObjectOfType<eng::Text>(), nullptr);
    EXPECT_EQ(scene().findObjectOfType<eng::Text>(true), text2);
    EXPECT_EQ(scene().findObjectsOfType<Recorder>(true).size(), 1u);
}

TEST_F(EngineTest, CopyRemapsReferencesInsideTheTemplateOnly) {
    GameObject& outside = scene().createObject("Outside");
    GameObject& tmpl = scene().createObject("Template");
    GameObject& part = scene().createObject("Part", &tmpl.transform());
    Recorder& r = recorder(tmpl, "t");
    Recorder& pr = recorder(part, "part");
    r.target = &part;
    r.peer = &pr;
    // Mixes a reference outside the template with one inside it, so one copied list must show both
    // outcomes: the first entry still points at the original, the second at the copied part.
    r.list = {&outside, &part};
    r.count = 7;
    GameObject& copy = scene().instantiate(tmpl, eng::Vec3(5, 0, 0), eng::Quat(1, 0, 0, 0));
    auto* cr = copy.getComponent<Recorder>();
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(cr->count, 7);
    GameObject* copiedPart = &copy.transform().child(0)->gameObject();
    EXPECT_NE(copiedPart, &part);
    EXPECT_EQ(cr->target.get(), copiedPart);
    EXPECT_EQ(cr->peer.get(), copiedPart->getComponent<Recorder>());
    EXPECT_EQ(cr->list[0].get(), &outside);
    EXPECT_EQ(cr->list[1].get(), copiedPart);
    EXPECT_FLOAT_EQ(copy.transform().position().x, 5.0f);
}

TEST_F(EngineTest, SurvivorsKeepAcrossSceneLoadOthersGo) {
    GameObject& keep = scene().createObject("Keep");
    recorder(keep, "keep");
    scene().dontDestroyOnLoad(keep);
    GameObject& gone = scene().createObject("Gone");
    recorder(gone, "gone");
    eng::Ref<GameObject> keepRef(&keep), goneRef(&gone);
    scene().clearForLoad("Next");
    // No frame runs in between: clearing for a load releases the other objects at once, unlike an
    // ordinary destroy.
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(goneRef);
}

TEST_F(EngineTest, MessagesReachComponentsAndDescendants) {
    GameObject& p = scene().createObject("P");
    Recorder& a = recorder(p, "a");
    GameObject& c = scene().createObject("C", &p.transform());
    Recorder& b = recorder(c, "b");
    EXPECT_EQ(p.sendMessage("ping"), 1);
    EXPECT_EQ(p.broadcastMessage("ping"), 2);
    // The recorder on the parent got both the sent and the broadcast message, the child's just the
    // broadcast. The returned numbers count the receivers.
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(p.sendMessage("noSuchMethod"), 0);
    EXPECT_EQ(a.call("twice", nlohmann::json::array({21})), 42);
}

// A lookup that keeps its last answer gives what getComponent gives: the first live one of the
// asked object, after the kept one is destroyed and when asked of another object.
TEST_F(EngineTest, KeptComponentLookupAnswersAsTheListWould) {
    GameObject& a = scene().createObject("A");
    GameObject& b = scene().createObject("B");
    Recorder& first = recorder(a, "a1");
    Recorder& second = recorder(a, "a2");
    Recorder& other = recorder(b, "b");
    eng::Ref<Recorder> kept;
    EXPECT_EQ(a.getComponent(kept), &first);
    recorder(a, "a3"); // added after: the first stays the first
    EXPECT_EQ(a.getComponent(kept), &first);
    // The kept answer belongs to the first object, so asking another one must not return it.
    EXPECT_EQ(b.getComponent(kept), &other);
    EXPECT_EQ(a.getComponent(kept), &first);
    scene().destroy(first);
    frames(1);
    // With the first gone, the lookup moves on to the next in the object's list, a2, rather than
    // to the later a3.
    EXPECT_EQ(a.getComponent(kept), &second);
    EXPECT_EQ(a.getComponent(kept), a.getComponent<Recorder>());
}

namespace {
// Notes its frame steps and runs an action from one, once.
class Switcher : public eng::Component {
    ENG_TYPE(Switcher)
public:
    // May be empty; a test sets it between frames to have it run within the next update pass.
    std::function<void()> action;
    void update() override {
        journal().push_back("s:update");
        // The field is emptied before the call, so the action runs once and later frames just log
        // the update.
        if (action) std::exchange(action, nullptr)();
    }
};
void Switcher::reflect(eng::Fields<Switcher>&) {}
ENG_REGISTER_COMPONENT(Switcher)
} // namespace

// A frame step that switches others on or off decides the rest of that same pass, also on a frame
// after steady ones (when a pass goes by whom it ran last time): switched off, an object or a
// component does not run; switched back on, one that has started runs at its place.
TEST_F(EngineTest, ASwitchDuringAPassDecidesTheRestOfIt) {
    GameObject& first = scene().createObject("First");
    recorder(first, "a");
    Switcher& s = *first.addComponent<Switcher>();
    GameObject& second = scene().createObject("Second");
    recorder(second, "b");
    Recorder& c = recorder(second, "c");
    GameObject& third = scene().createObject("Third");
    Recorder& d = recorder(third, "d");
    // Reduces the journal to the labels of update entries, in order: "a:update" becomes "a", while
    // starts and fixed steps are skipped.
    const auto updates = [] {
        std::vector<std::string> out;
        for (const auto& e : journal())
            if (e.ends_with(":update")) out.push_back(e.substr(0, e.find(':')));
        return out;
    };
    // Lets every component start first, so that d can later rejoin in the middle of a pass without
    // a start pending.
    frames(3);
    d.setEnabled(false);
    journal().clear();
    frames(2); // steady without d
    EXPECT_EQ(updates(), (std::vector<std::string>{"a", "s", "b", "c", "a", "s", "b", "c"}));
    journal().clear();
    // Runs inside s's update, when a has already run and b, c and d are still to come. Hence b and
    // c drop out of this very pass and d joins it, giving a, s, d.
    s.action = [&] {
        second.setActive(false);
        d.setEnabled(true);
    };
    frames(1);
    EXPECT_EQ(updates(), (std::vector<std::string>{"a", "s", "d"}));
    journal().clear();
    frames(2);
    EXPECT_EQ(updates(), (std::vector<std::string>{"a", "s", "d", "a", "s", "d"}));
    journal().clear();
    // Brings back the object holding b and c but disables c itself, so b returns to its place
    // ahead of d and c stays out.
    s.action = [&] {
        second.setActive(true);
        c.setEnabled(false);
    };
    frames(1);
    EXPECT_EQ(updates(), (std::vector<std::string>{"a", "s", "b", "d"}));
}
