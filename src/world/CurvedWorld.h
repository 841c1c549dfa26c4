#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// Bends the whole world the camera sees: writes the global shader values "_Curvature" and
// "_Distance" every frame, which every scene material's vertex stage reads. Every 15 s of game time
// it picks a new bend shape at random (never the one it has), and the curvature drifts towards it
// by frame time / 9 per frame. z bends the world sideways (negative = left), y vertically
// (negative = up); x stays 0. Nothing is picked in the first 15 s after it is enabled, so the
// world stays flat that long.
class CurvedWorld : public eng::Component {
    ENG_TYPE(CurvedWorld)
public:
    static constexpr double kPickEvery = 15.0; // seconds of game time
    static constexpr float kDriftTime = 9.0f;  // frame time / this = the share of the gap closed
    static constexpr int kShapes = 9;

    eng::Vec3 Curvature{0.0f, 0.5f, 0.0f};
    float Distance = 0.0f; // metres in front of the camera that stay flat
    bool Straight = false, Left = false, Right = false, Up = false, Down = false;
    bool LeftUp = false, RightUp = false, LeftDown = false, RightDown = false;
    int LastRandom = 1;
    float CurvatureScaleUnit = 1000.0f;
    int CurvatureID = 0, DistanceID = 0;

    void onEnable() override;
    void update() override;
    // The values are global and outlive the scene: the next scene starts flat.
    void onDestroy() override;

    // Bend shapes 1 to 9, in the order of the random pick.
    void World_Straight_Curved();
    void World_Left_Curved();
    void World_Right_Curved();
    void World_Up_Curved();
    void World_Down_Curved();
    void World_Right_Up_Curved();
    void World_Left_Up_Curved();
    void World_Left_Down_Curved();
    void World_Right_Down_Curved();
    void GenerateRandomNum();

    // The shape the curvature is drifting to (the first set flag, in the drift's order); false when
    // no flag is set.
    bool target(eng::Vec3& out) const;
    // The curvature the shader receives (before the fourth component).
    eng::Vec3 sent() const;

    // Stops the repeating pick (the shape reached so far stays the target).
    void stopPicking();

private:
    void select(bool CurvedWorld::*flag);
    // The repeating pick: a routine rather than a named delayed call, so that the pick allocates
    // nothing (a frame with a pick stays as cheap as any other).
    eng::Routine pickEvery();
    eng::RoutineId picking_{};
};
