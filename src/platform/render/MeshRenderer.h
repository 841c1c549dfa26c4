#pragma once
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/Renderer.h"

namespace eng {

// Draws the mesh of its object's MeshFilter with one material per sub-mesh slot (one slot: the
// whole mesh).
class MeshRenderer : public Renderer {
    ENG_TYPE(MeshRenderer)
public:
    MeshFilter* filter() const;
    // World-space box round the mesh; false when there is nothing to draw.
    bool worldBounds(Vec3& min, Vec3& max) const;

private:
    // The drawing asks for the filter of every renderer every frame.
    mutable Ref<MeshFilter> filter_;
};

} // namespace eng
