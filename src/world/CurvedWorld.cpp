/*
 * Drives one global bend that shaders read. The routine started by onEnable() waits, then calls
 * GenerateRandomNum(), which leaves a single shape flag set; update() looks up that flag's target,
 * eases Curvature towards it and sends the scaled result out. The flags are the only link between
 * picking and drawing, and onEnable() must have fetched the ids before update() writes through
 * them.
 */
#include "world/CurvedWorld.h"

#include <algorithm>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/core/Routine.h"
#include "platform/core/Time.h"
#include "platform/render/Shader.h"
#include "platform/util/Random.h"

void CurvedWorld::reflect(eng::Fields<CurvedWorld>& f) {
    f.field("Curvature", &CurvedWorld::Curvature)
        .field("Distance", &CurvedWorld::Distance)
        .field("Straight", &CurvedWorld::Straight)
        .field("Left", &CurvedWorld::Left)
        .field("Right", &CurvedWorld::Right)
        .field("Up", &CurvedWorld::Up)
        .field("Down", &CurvedWorld::Down)
        .field("LeftUp", &CurvedWorld::LeftUp)
        .field("RightUp", &CurvedWorld::RightUp)
        .field("LeftDown", &CurvedWorld::LeftDown)
        .field("RightDown", &CurvedWorld::RightDown)
        .field("LastRandom", &CurvedWorld::LastRandom)
        .field("CurvatureScaleUnit", &CurvedWorld::CurvatureScaleUnit)
        .field("CurvatureID", &CurvedWorld::CurvatureID)
        .field("DistanceID", &CurvedWorld::DistanceID)
        .op("World_Straight_Curved", &CurvedWorld::World_Straight_Curved)
        .op("World_Left_Curved", &CurvedWorld::World_Left_Curved)
        .op("World_Right_Curved", &CurvedWorld::World_Right_Curved)
        .op("World_Up_Curved", &CurvedWorld::World_Up_Curved)
        .op("World_Down_Curved", &CurvedWorld::World_Down_Curved)
        .op("World_Right_Up_Curved", &CurvedWorld::World_Right_Up_Curved)
        .op("World_Left_Up_Curved", &CurvedWorld::World_Left_Up_Curved)
        .op("World_Left_Down_Curved", &CurvedWorld::World_Left_Down_Curved)
        .op("World_Right_Down_Curved", &CurvedWorld::World_Right_Down_Curved)
        .op("GenerateRandomNum", &CurvedWorld::GenerateRandomNum);
}
ENG_REGISTER_COMPONENT(CurvedWorld)

namespace {

using Flag = bool CurvedWorld::*;
// Ties a flag to the curvature it stands for. select() clears flags by walking this table and
// target() searches it, so a shape left out of kDriftOrder would be neither cleared nor drifted
// to.
struct Shape {
    Flag flag;
    eng::Vec3 target;
};
// The order in which the drift looks for its target.
constexpr Shape kDriftOrder[] = {
    {&CurvedWorld::Straight, {0, 0, 0}}, {&CurvedWorld::Left, {0, 0, -1}},     {&CurvedWorld::Right, {0, 0, 1}},
    {&CurvedWorld::Up, {0, -1, 0}},      {&CurvedWorld::Down, {0, 1, 0}},      {&CurvedWorld::LeftUp, {0, -1, -1}},
    {&CurvedWorld::RightUp, {0, -1, 1}}, {&CurvedWorld::RightDown, {0, 1, 1}}, {&CurvedWorld::LeftDown, {0, 1, -1}},
};

} // namespace

void CurvedWorld::onEnable() {
    CurvatureID = eng::Shader::propertyToID("_Curvature");
    DistanceID = eng::Shader::propertyToID("_Distance");
    Curvature = eng::Vec3(0.0f);
    // Another enable starts another pick; the last one is replaced rather than doubled.
    stopPicking();
    picking_ = startRoutine(pickEvery());
}

void CurvedWorld::stopPicking() { stopRoutine(picking_); }

eng::Routine CurvedWorld::pickEvery() {
    while (true) {
        co_await eng::seconds(kPickEvery); // game time: held while the game is paused
        GenerateRandomNum();
    }
}

// Clearing the whole table before setting one flag keeps the shapes exclusive; otherwise target()
// could go on returning an older flag that comes earlier in the table.
void CurvedWorld::select(Flag flag) {
    for (const Shape& s : kDriftOrder) this->*(s.flag) = false;
    this->*flag = true;
}

void CurvedWorld::World_Straight_Curved() { select(&CurvedWorld::Straight); }
void CurvedWorld::World_Left_Curved() { select(&CurvedWorld::Left); }
void CurvedWorld::World_Right_Curved() { select(&CurvedWorld::Right); }
void CurvedWorld::World_Up_Curved() { select(&CurvedWorld::Up); }
void CurvedWorld::World_Down_Curved() { select(&CurvedWorld::Down); }
void CurvedWorld::World_Right_Up_Curved() { select(&CurvedWorld::RightUp); }
void CurvedWorld::World_Left_Up_Curved() { select(&CurvedWorld::LeftUp); }
void CurvedWorld::World_Left_Down_Curved() { select(&CurvedWorld::LeftDown); }
void CurvedWorld::World_Right_Down_Curved() { select(&CurvedWorld::RightDown); }

void CurvedWorld::GenerateRandomNum() {
    // 1 to 9, never the last one again.
    int n = LastRandom;
    while (n == LastRandom) n = eng::Random::range(1, kShapes + 1);
    LastRandom = n;
    // The numbers follow the World_ methods, not kDriftOrder: 6 is RightUp here while the table's
    // sixth entry is LeftUp, so n can't serve as an index into it.
    switch (n) {
    case 1: World_Straight_Curved(); break;
    case 2: World_Left_Curved(); break;
    case 3: World_Right_Curved(); break;
    case 4: World_Up_Curved(); break;
    case 5: World_Down_Curved(); break;
    case 6: World_Right_Up_Curved(); break;
    case 7: World_Left_Up_Curved(); break;
    case 8: World_Left_Down_Curved(); break;
    default: World_Right_Down_Curved(); break;
    }
#if defined(__GLIBC__)
    // The pick is the moment to hand freed heap back to the system, away from any busy frame.
    malloc_trim(0);
#endif
}

bool CurvedWorld::target(eng::Vec3& out) const {
    for (const Shape& s : kDriftOrder)
        if (this->*(s.flag)) {
            out = s.target;
            return true;
        }
    // `out` is left unwritten, so the caller must check the result before using it.
    return false;
}

// At the default scale of 1000 a full left bend, z = -1, reaches the shader as -0.001. A scale of
// zero passes the curvature on undivided.
eng::Vec3 CurvedWorld::sent() const { return CurvatureScaleUnit != 0.0f ? Curvature / CurvatureScaleUnit : Curvature; }

void CurvedWorld::update() {
    eng::Vec3 goal;
    // Each frame closes a share of the gap that remains, so the drift slows as it nears its goal:
    // at 60 frames per second the share is about 0.0019, and after 15 s some 81 % of the gap is
    // closed. The clamp keeps a frame longer than 9 s from overshooting.
    if (target(goal)) Curvature = glm::mix(Curvature, goal, std::clamp(eng::Time::deltaTime() / kDriftTime, 0.0f, 1.0f));
    const eng::Vec3 v = sent();
    eng::Shader::setGlobalVector(CurvatureID, eng::Vec4(v.x, v.y, v.z, 0.0f));
    eng::Shader::setGlobalFloat(DistanceID, Distance);
}

void CurvedWorld::onDestroy() {
    // Written by name because the ids are still 0 if the component was never enabled.
    eng::Shader::setGlobalVector("_Curvature", eng::Vec4(0.0f));
    eng::Shader::setGlobalFloat("_Distance", 0.0f);
}
