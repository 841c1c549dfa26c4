#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// The ends of an automatic nitro section: a start zone (purpose 0) takes the car from the player
// and drives it flat out in fourth gear with nitro; an end zone (purpose 1) hands it back. A fall
// inside the section ends it through stopAutoNitroSpeed().
class AutoNitroSpeed : public eng::Component {
    ENG_TYPE(AutoNitroSpeed)
public:
    static constexpr int kStartZone = 0, kEndZone = 1;
    static constexpr int kGear = 4;

    // The first one started.
    static eng::Ref<AutoNitroSpeed> instance;
    // Automatic driving is on.
    static bool isAutoNitro;

    int purpose = kStartZone;
    bool autoNitro = false;

    void start() override;
    void update() override;
    void onTriggerEnter(eng::Collider& other) override;
    void stopAutoNitroSpeed();
};
