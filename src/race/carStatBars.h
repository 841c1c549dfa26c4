#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Image.h"

// The three stat bars of one car (acceleration, handling, top speed), as fills 0 to 1.
struct carSpecsValues {
    float carAccValue = 0.0f;
    float carHandValue = 0.0f;
    float carTopSpeedValue = 0.0f;
    static void reflect(eng::Fields<carSpecsValues>& f);
};

// The acceleration, handling and top-speed bars of the car selection screen (its scene data names
// the type carSpecs, hence the class name). Showing another car
// moves each bar from where it stands towards the new car's value, so switching cars animates
// instead of restarting from empty.
class carSpecs : public eng::Component {
    ENG_TYPE(carSpecs)
public:
    // The first one started.
    static eng::Ref<carSpecs> instance;

    // Bar speed: fill per second of physics time (an empty bar fills in half a second).
    static constexpr float kFillPerSecond = 2.0f;

    eng::Ref<eng::Image> accBar, handBar, speedBar;
    std::vector<carSpecsValues> myCarSpecs; // by car index
    float tempAccValue = 0.0f, tempHandValue = 0.0f, tempTopSpeedValue = 0.0f; // current targets

    void start() override;
    void fixedUpdate() override;

    // Aims the bars at car `car`'s values; an index without values is reported and the bars keep
    // their targets.
    void showSpecsCar(int car);
};
