#include "camera/animationEventCaller.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/vehicle/VehicleWheel.h"

void animationEventCaller::reflect(eng::Fields<animationEventCaller>& f) {
    f.op("ConditionFalse", &animationEventCaller::ConditionFalse);
}
ENG_REGISTER_COMPONENT(animationEventCaller)

void animationEventCaller::ConditionFalse() {
    // The rotate button clears the flag as one switch for the whole package, so it is set back
    // the same way, inactive cars included.
    for (eng::VehicleWheel* w : eng::scene().findObjectsOfType<eng::VehicleWheel>(true)) w->isRotating = true;
}
