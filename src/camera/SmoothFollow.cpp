/*
 * Eases a camera towards a point behind and above its target, then turns it to the target. It runs
 * in lateUpdate, after the frame's update calls, and does nothing when neither a target nor a
 * permitted player's car is found.
 */
#include "camera/SmoothFollow.h"

#include <cmath>

#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/vehicle/VehicleController.h"

void SmoothFollow::reflect(eng::Fields<SmoothFollow>& f) {
    f.field("target", &SmoothFollow::target)
        .field("distance", &SmoothFollow::distance)
        .field("height", &SmoothFollow::height)
        .field("damping", &SmoothFollow::damping)
        .field("lookHeight", &SmoothFollow::lookHeight)
        .field("lookOnly", &SmoothFollow::lookOnly)
        .field("followPlayer", &SmoothFollow::followPlayer);
}
ENG_REGISTER_COMPONENT(SmoothFollow)

void SmoothFollow::lateUpdate() {
    eng::GameObject* followed = target.get();
    if (!followed && followPlayer) {
        if (eng::VehicleController* car = eng::VehicleController::playerCar()) followed = &car->gameObject();
    }
    if (!followed) return;
    const eng::Transform& t = followed->transform();
    eng::Transform& self = transform();
    if (!lookOnly) {
        eng::Vec3 back = t.forward();
        back.y = 0.0f;
        // A target pointing straight up or down has no level heading, and normalizing a zero
        // vector would give invalid numbers, so world +Z stands in.
        if (glm::length(back) < 1e-4f) back = eng::Vec3(0.0f, 0.0f, 1.0f);
        const eng::Vec3 wanted = t.position() - glm::normalize(back) * distance + eng::Vec3(0.0f, height, 0.0f);
        // Share of the gap closed this frame, independent of frame rate: damping 3 over 0.1 s
        // gives about 0.26.
        const float k = 1.0f - std::exp(-damping * eng::Time::deltaTime());
        self.setPosition(self.position() + (wanted - self.position()) * k);
    }
    self.lookAt(t.position() + eng::Vec3(0.0f, lookHeight, 0.0f));
}
