/*
 * Starts a roll when the run allows it, from a click or from the key. Both go through `Rotate`,
 * which asks `ready`, starts the cooldown, stops the wheels, plays the effect and then calls
 * `onRotate`. That callback is shared by all buttons, while the cooldown belongs to each one.
 */
#include "platform/highway/HighwayRotateButton.h"

#include "platform/anim/ParticleSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/highway/HighwayGameFlow.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/input/Input.h"
#include "platform/vehicle/VehicleWheel.h"

namespace eng {

std::function<void()> HighwayRotateButton::onRotate;

void HighwayRotateButton::reflect(Fields<HighwayRotateButton>& f) {
    f.field("key", &HighwayRotateButton::key)
        .field("effect", &HighwayRotateButton::effect)
        .field("cooldown", &HighwayRotateButton::cooldown)
        .op("Rotate", &HighwayRotateButton::Rotate);
}
ENG_REGISTER_COMPONENT(HighwayRotateButton)

bool HighwayRotateButton::ready() const {
    const HighwayGameFlow* flow = HighwayGameFlow::instance.get();
    return flow && flow->started && !flow->over && Time::timeScale() > 0.0f && Time::time() >= readyAt_;
}

bool HighwayRotateButton::Rotate() {
    if (!ready()) return false;
    // Set before anything else, so a second press during the roll is refused, even one made from
    // `onRotate`. A roll at 10.0 s with the default cooldown allows the next at 11.2 s.
    readyAt_ = Time::time() + static_cast<double>(cooldown);
    // One switch for the whole package, as the roll's end sets it back.
    for (VehicleWheel* w : scene().findObjectsOfType<VehicleWheel>(true)) w->isRotating = false;
    if (ParticleSystem* fx = effect.get()) {
        if (HighwayPlayer* p = HighwayPlayer::instance.get())
            if (VehicleController* car = p->vehicle.get()) fx->transform().setPosition(car->transform().position());
        // The effect is moved first and switched on before it plays, so it does not start at its
        // old place.
        fx->gameObject().setActive(true);
        fx->play();
    }
    if (onRotate) onRotate();
    return true;
}

void HighwayRotateButton::update() {
    // An empty key leaves only the click.
    if (!key.empty() && Input::getKeyDown(key)) Rotate();
}

} // namespace eng
