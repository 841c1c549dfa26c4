#pragma once
#include "platform/core/Asset.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Mesh.h"

namespace eng {

// A mesh resource shared by every object that names it (car bodies given as explicit lists).
// Its record holds the MeshParams fields directly: {"type": "MeshAsset", "fields": {"primitive":
// "custom", "vertices": [...], "indices": [...]}}.
class MeshAsset : public Asset, public MeshParams {
    ENG_TYPE(MeshAsset)
public:
    void loaded() override;
    // Builds again from the params (after code changed them); throws DataError.
    void rebuild();
    const Mesh& mesh() const { return mesh_; }

private:
    Mesh mesh_;
};

} // namespace eng
