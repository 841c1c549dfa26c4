#pragma once
// Small components the engine's own tests drive: they record what the engine calls on them.
#include <string>
#include <vector>

#include "platform/core/Asset.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
namespace eng { class Collider; }

namespace enginetest {

// Every call lands in one shared journal, "name:hook", so tests can assert the order across objects.
std::vector<std::string>& journal();

class Recorder : public eng::Component {
    ENG_TYPE(Recorder)
public:
    std::string label = "r";
    int count = 0;
    eng::Ref<eng::GameObject> target;
    eng::Ref<Recorder> peer;
    std::vector<eng::Ref<eng::GameObject>> list;
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void fixedUpdate() override { note("fixed"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("late"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
    void onTriggerEnter(eng::Collider&) override { note("triggerEnter"); }
    void onTriggerStay(eng::Collider&) override { note("triggerStay"); }
    void onTriggerExit(eng::Collider&) override { note("triggerExit"); }
    void ping() { note("ping"); ++count; }
    void add(int n) { count += n; }
    int twice(int n) const { return 2 * n; }
    void note(const std::string& what) { journal().push_back(label + ":" + what); }
};

} // namespace enginetest

namespace enginetest {

struct PlacementRecord {
    std::vector<eng::Ref<eng::GameObject>> markers;
    static void reflect(eng::Fields<PlacementRecord>& f) { f.field("markers", &PlacementRecord::markers); }
};

// A resource record with templates, like a level's object set.
class TestSet : public eng::Asset {
    ENG_TYPE(TestSet)
public:
    std::vector<eng::Ref<eng::GameObject>> prefabs;
    float weight = 1.0f;
};

// Holds references of every kind, to check the loader and the copier.
class Holder : public eng::Component {
    ENG_TYPE(Holder)
public:
    eng::Ref<eng::GameObject> target;
    eng::Ref<Recorder> recorder;
    eng::Ref<TestSet> set;
    std::vector<PlacementRecord> records;
    eng::Vec3 offset{0, 0, 0};
    bool flag = false;
};

} // namespace enginetest
