#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Image;
class Text;
class VehicleController;

// The in-race dashboard: speed, gear, engine RPM and nitro of the followed car (`vehicle`, or
// the player vehicle when empty), refreshed every frame. Games that show more derive from it
// and call VehicleDashboard::update() from their own update().
class VehicleDashboard : public Component {
    ENG_TYPE(VehicleDashboard)
public:
    // The first dashboard started (taken while empty).
    static Ref<VehicleDashboard> instance;

    Ref<VehicleController> vehicle;
    Ref<Text> speedText;  // speed × speedFactor, no decimals
    Ref<Text> gearText;   // "R" reversing, "N" with the engine off, else the gear number from 1
    Ref<Image> rpmGauge;  // fill: RPM share between idle and the limit
    Ref<Image> nitroGauge; // fill: nitro / 100
    float speedFactor = 1.0f;

    // The car shown now.
    VehicleController* shownVehicle() const;

    void start() override;
    void update() override;
};

} // namespace eng
