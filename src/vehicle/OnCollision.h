#pragma once
#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/highway/HighwayTrafficCar.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

// On the smash trigger of a highway traffic car: while the player has nitro (CanDestroy), touching
// the car blows it away towards the "pos" marker with its explosion on; it counts into `destroy`,
// and half a second later it drops back onto the road 25 m behind where it was hit, at its
// first-frame height, back in its lane logic.
class OnCollision : public eng::Component {
    ENG_TYPE(OnCollision)
public:
    static int destroy; // cars smashed this run

    eng::Ref<eng::Rigidbody> rb;
    eng::Ref<eng::HighwayTrafficCar> contrl;
    eng::Ref<eng::GameObject> Explosion;
    eng::Ref<eng::BoxCollider> bodyCollider;
    eng::Vec3 target{0.0f};
    bool isTrigger = false;
    eng::Vec3 pos{0.0f};
    float PosY = 0.0f;
    eng::Ref<eng::Animator> TxtAnim;

    static constexpr float kSmashMass = 10.0f;
    static constexpr double kFlySeconds = 0.5;
    static constexpr float kDropBack = 25.0f;

    void start() override;
    void update() override;
    void onTriggerEnter(eng::Collider& other) override;
    void IsTriggerFalse();

private:
    eng::GameObject* car() const;
};
