// The frame passes visit only components whose type has work in them: a type's fixed, frame and
// late steps must be found whether it defines them itself or inherits them from a base below
// Component, and components made or destroyed mid-frame keep their place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/TypeRegistry.h"
#include "support/EngineFixture.h"

namespace {

std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}

struct LateOnly : eng::Component {
    ENG_TYPE(LateOnly)
    void lateUpdate() override { calls().push_back("late"); }
};
// Defines nothing itself: its steps come from the base.
struct InheritsLate : LateOnly {
    ENG_TYPE(InheritsLate)
};
struct NoSteps : eng::Component {
    ENG_TYPE(NoSteps)
};
// Adds a component that steps, from inside its own frame step.
struct Spawner : eng::Component {
    ENG_TYPE(Spawner)
    void update() override {
        calls().push_back("spawner");
        if (!spawned) gameObject().addComponent<LateOnly>();
        spawned = true;
    }
    bool spawned = false;
};

void LateOnly::reflect(eng::Fields<LateOnly>&) {}
void InheritsLate::reflect(eng::Fields<InheritsLate>&) {}
void NoSteps::reflect(eng::Fields<NoSteps>&) {}
void Spawner::reflect(eng::Fields<Spawner>&) {}
ENG_REGISTER_COMPONENT(LateOnly)
ENG_REGISTER_COMPONENT(InheritsLate)
ENG_REGISTER_COMPONENT(NoSteps)
ENG_REGISTER_COMPONENT(Spawner)

using FrameHooksTest = enginetest::EngineTest;

TEST_F(FrameHooksTest, TypesKnowTheStepsTheyDefineOrInherit) {
    struct Case {
        const char* type;
        unsigned hooks;
    };
    const Case cases[] = {{"LateOnly", eng::kLateUpdateHook},
                          {"InheritsLate", eng::kLateUpdateHook},
                          {"NoSteps", 0u},
                          {"Spawner", eng::kUpdateHook},
                          {"Recorder", eng::kAllHooks}};
    for (const Case& c : cases) {
        const eng::TypeInfo* t = eng::TypeRegistry::instance().find(c.type);
        ASSERT_NE(t, nullptr) << c.type;
        EXPECT_EQ(t->hooks, c.hooks) << c.type;
    }
}

TEST_F(FrameHooksTest, InheritedStepsRunAndAComponentAddedMidFrameStepsFromTheNextFrame) {
    calls().clear();
    eng::GameObject& g = scene().createObject("G");
    g.addComponent<InheritsLate>();
    g.addComponent<NoSteps>();
    g.addComponent<Spawner>();
    frames(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"spawner", "late"}));
    calls().clear();
    frames(1);
    // The component the spawner added started and steps after the inherited one, in creation order.
    EXPECT_EQ(calls(), (std::vector<std::string>{"spawner", "late", "late"}));
    calls().clear();
    // Destroyed at the end of the frame it was asked in: it steps once more, then never again.
    scene().destroy(*g.getComponent<InheritsLate>());
    frames(2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"spawner", "late", "late", "spawner", "late"}));
}

} // namespace
