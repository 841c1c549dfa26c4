#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshAsset.h"

namespace eng {

// The shape its object's MeshRenderer draws: a shared mesh resource when `sharedMesh` is set,
// otherwise the inline `shape` (data name "mesh").
class MeshFilter : public Component {
    ENG_TYPE(MeshFilter)
public:
    MeshParams shape;
    Ref<MeshAsset> sharedMesh;

    // Built on first use; an unusable shape is reported once (naming the object) and draws nothing.
    const Mesh& mesh();
    void setShape(const MeshParams& params);
    void setSharedMesh(MeshAsset* m) { sharedMesh = m; }

    void awake() override;

private:
    Mesh built_;
    bool builtOk_ = false;
    bool tried_ = false;
};

} // namespace eng
