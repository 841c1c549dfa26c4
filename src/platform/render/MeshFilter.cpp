/*
 * Supplies an object's mesh, from the shared asset if set, else built from the inline shape and
 * cached.
 */
#include "platform/render/MeshFilter.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace eng {

void MeshFilter::reflect(Fields<MeshFilter>& f) { f.field("mesh", &MeshFilter::shape).field("sharedMesh", &MeshFilter::sharedMesh); }
ENG_REGISTER_COMPONENT(MeshFilter)

void MeshFilter::awake() {
    // Builds early, so a bad shape is reported at awake and not at the first draw.
    if (!sharedMesh) mesh();
}

const Mesh& MeshFilter::mesh() {
    if (const MeshAsset* a = sharedMesh.get()) return a->mesh();
    if (!tried_) {
        // Set before the attempt, so a failing shape isn't retried and logged again on each call.
        tried_ = true;
        std::string problem;
        builtOk_ = Mesh::tryBuild(shape, built_, problem);
        if (!builtOk_) {
            built_ = Mesh{};
            Log::error("MeshFilter on " + gameObject().path() + ": " + problem);
        }
    }
    return built_;
}

void MeshFilter::setShape(const MeshParams& params) {
    shape = params;
    // Makes the next mesh() call build again; assigning shape directly does not.
    tried_ = false;
}

} // namespace eng
