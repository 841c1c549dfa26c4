#pragma once
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "vehicle/ZoneCar.h"

// A section the car drives by itself while it is inside: full throttle, straight ahead, fourth
// gear, the controls hidden; a second in, the race camera takes its nitro framing.
class autoStunts : public eng::Component {
    ENG_TYPE(autoStunts)
public:
    static constexpr int kGear = 4;

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerStay(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;
    eng::Routine changeValue();

private:
    zonecar::Contact contact_;
};
