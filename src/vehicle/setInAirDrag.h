#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// A zone over a long jump that changes the car's air drag while it is inside; leaving it always
// sets the drag back to the car's usual 0.05.
class setInAirDrag : public eng::Component {
    ENG_TYPE(setInAirDrag)
public:
    static constexpr float kUsualDrag = 0.05f;

    float airDrag = 0.0f;
    float originalDrag = kUsualDrag;

    void start() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    static void setDrag(float drag);
};
