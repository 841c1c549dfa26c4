/*
 * Builds the shared mesh when its record has loaded, and reports a bad measure as a LoadError that
 * names the file.
 */
#include "platform/render/MeshAsset.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"

namespace eng {

void MeshAsset::reflect(Fields<MeshAsset>& f) { f.inherit<MeshParams>(); }
ENG_REGISTER_ASSET(MeshAsset)

void MeshAsset::rebuild() { mesh_ = Mesh::build(*this); }

void MeshAsset::loaded() {
    try {
        rebuild();
    } catch (const DataError& e) {
        // Without a current Engine there is no resource root to put in front, so the message gives
        // the relative path.
        const std::string file = Engine::hasCurrent() ? (Engine::current().resources().root() / (path() + ".json")).string()
                                                      : path() + ".json";
        throw LoadError(file, "/fields", e.what());
    }
}

} // namespace eng
