#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Renderer.h"

// Scenery that turns see-through while the player's car is inside its trigger (behind it, as the
// camera sees it): each renderer's own material goes to "Transparent/Diffuse" at 60 % alpha, and
// gets its shader back when the car has left.
class AutoTransparent : public eng::Component {
    ENG_TYPE(AutoTransparent)
public:
    static constexpr const char* kSeeThroughShader = "Transparent/Diffuse";
    static constexpr float kAlpha = 0.6f;

    std::vector<eng::Ref<eng::Renderer>> _renderer;
    std::vector<std::string> m_OldShader; // one per renderer, made on the first frame

    void start() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    // The car has several colliders, each entering and leaving on its own: the look changes when
    // the first comes in and goes back when the last has left, so a second entry never takes the
    // see-through shader for the one to restore.
    int inside_ = 0;
};
