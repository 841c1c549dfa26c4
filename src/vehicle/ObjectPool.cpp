/*
 * Turns the stored race choice into live copies of one level's objects, then starts the level
 * builder. start() publishes the instance and runs StartFtn, which finds the template list through
 * record() and copies it; GetObject then serves the copies by index. The builder is called last,
 * when the pool is complete.
 */
#include "vehicle/ObjectPool.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "race/BuildLevel.h"
#include "state/Prefs.h"

using state::Prefs;

eng::Ref<ObjectPool> ObjectPool::instance;

void ObjectPool::reflect(eng::Fields<ObjectPool>& f) {
    f.instance(&ObjectPool::instance)
        .field("mode1_Level_Objects", &ObjectPool::mode1_Level_Objects)
        .field("mode2_Level_Objects", &ObjectPool::mode2_Level_Objects)
        .field("mode3_Level_Objects", &ObjectPool::mode3_Level_Objects)
        .field("pooledObjects", &ObjectPool::pooledObjects)
        .field("objCounter", &ObjectPool::objCounter)
        .field("tempObj", &ObjectPool::tempObj)
        .op("StartFtn", &ObjectPool::StartFtn);
}
ENG_REGISTER_COMPONENT(ObjectPool)

void ObjectPool::start() {
    instance = this;
    StartFtn();
}

namespace {
// Serves all three record types, since each has a levelObject list. A level of -1, or one equal to
// the list's size, gives null instead of a read out of range. The pointer leads into the
// component's own vector and holds only while that vector is unchanged.
template <class R>
const std::vector<eng::Ref<eng::GameObject>>* pick(const std::vector<R>& records, int i) {
    return i >= 0 && i < static_cast<int>(records.size()) ? &records[static_cast<std::size_t>(i)].levelObject : nullptr;
}
} // namespace

// Reads objCounter, so the level must be set before the call. Modes 3 and 4 share one table.
const std::vector<eng::Ref<eng::GameObject>>* ObjectPool::record(int mode) const {
    switch (mode) {
    case 1: return pick(mode1_Level_Objects, objCounter);
    case 2: return pick(mode2_Level_Objects, objCounter);
    case 3:
    case 4: return pick(mode3_Level_Objects, objCounter);
    default: return nullptr;
    }
}

void ObjectPool::StartFtn() {
    // Numbering starts again at 0 on each run; without this a repeated StartFtn would append, and
    // GetObject(0) would still give a copy from the earlier run.
    pooledObjects.clear();
    // The race being played: a stored mode or level out of range plays the first valid one.
    const Prefs::RaceChoice race = Prefs::raceChoice();
    const int mode = race.mode;
    objCounter = race.level;
    const auto* templates = record(mode);
    // In other modes a null list is normal and is not logged.
    if (!templates && mode >= 1 && mode <= 4)
        eng::Log::error("ObjectPool on \"" + gameObject().path() + "\": mode " + std::to_string(mode) + " has no level record " +
                        std::to_string(objCounter) + "; nothing is pooled");
    if (templates)
        for (const auto& t : *templates) {
            // An empty slot is skipped, not stored, so later objects move up: templates A, empty,
            // B make B number 1.
            if (!t) continue;
            eng::GameObject& copy = eng::scene().instantiate(*t);
            copy.setActive(true);
            tempObj = &copy;
            pooledObjects.push_back(&copy);
        }
    if (BuildLevel* builder = BuildLevel::instance.get()) builder->callBuildLevel();
}

eng::GameObject* ObjectPool::GetObject(int number) const {
    // The mode is read afresh on each call, so the answer follows the stored choice of that moment
    // and not the one the pool was filled for.
    const int mode = Prefs::raceChoice().mode;
    if (mode < 1 || mode > 4) return nullptr;
    if (number < 0 || number >= static_cast<int>(pooledObjects.size())) {
        eng::Log::error("ObjectPool: object " + std::to_string(number) + " is outside the pool of " +
                        std::to_string(pooledObjects.size()));
        return nullptr;
    }
    return pooledObjects[static_cast<std::size_t>(number)].get();
}
