#pragma once
#include "platform/core/TypeRegistry.h"
#include "platform/render/Renderer.h"

namespace eng {

// The look of the ParticleSystem on the same object: its first material tints and textures the
// particle quads.
class ParticleSystemRenderer : public Renderer {
    ENG_TYPE(ParticleSystemRenderer)
};

} // namespace eng
