/*
 * Keeps a program-wide list of enabled renderers and gives each renderer private material copies
 * on demand. material() clones a slot's shared material on first request, drawMaterial() picks the
 * clone or the shared one, and hasOwnCopy() decides for both. copies_ and copiedFrom_ are resized
 * and cleared together, and may be shorter than sharedMaterialList until a copy is asked for.
 */
#include "platform/render/Renderer.h"

#include <algorithm>

namespace eng {

namespace {
std::vector<Renderer*>& registry() {
    static std::vector<Renderer*> r;
    return r;
}
} // namespace

void Renderer::reflect(Fields<Renderer>& f) {
    f.field("materials", &Renderer::sharedMaterialList)
        .field("castShadows", &Renderer::castShadows)
        .field("receiveShadows", &Renderer::receiveShadows);
}

const std::vector<Renderer*>& Renderer::all() { return registry(); }

// This can reallocate the list that all() returns by reference, so don't switch renderers on or
// off while iterating over it.
void Renderer::onEnable() { registry().push_back(this); }

void Renderer::onDisable() {
    // Enabled once, listed once: stop at it rather than scan the whole list (a scene of thousands
    // of renderers is torn down one by one).
    auto& r = registry();
    if (const auto it = std::find(r.begin(), r.end(), this); it != r.end()) r.erase(it);
}

Material* Renderer::sharedMaterial() const { return sharedMaterialList.empty() ? nullptr : sharedMaterialList.front().get(); }

void Renderer::setSharedMaterial(Material* m) {
    if (sharedMaterialList.empty()) sharedMaterialList.emplace_back();
    sharedMaterialList.front() = m;
    if (!copies_.empty()) {
        // Destroys the copy, so pointers from material(0) end here.
        copies_.front().reset();
        copiedFrom_.front() = nullptr;
    }
}

void Renderer::setSharedMaterials(std::vector<Ref<Material>> list) {
    sharedMaterialList = std::move(list);
    copies_.clear();
    copiedFrom_.clear();
}

bool Renderer::hasOwnCopy(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= copies_.size() || !copies_[static_cast<std::size_t>(index)]) return false;
    // A copy stands only while its slot still holds the material it was made from.
    return copiedFrom_[static_cast<std::size_t>(index)] == sharedMaterialList[static_cast<std::size_t>(index)].get();
}

Material* Renderer::material(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= sharedMaterialList.size()) return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (hasOwnCopy(index)) return copies_[i].get();
    const Material* shared = sharedMaterialList[i].get();
    if (!shared) return nullptr;
    if (copies_.size() < sharedMaterialList.size()) {
        copies_.resize(sharedMaterialList.size());
        copiedFrom_.resize(sharedMaterialList.size(), nullptr);
    }
    // Also reached when the slot's shared material was changed directly; the stale copy is
    // destroyed here, and pointers to it die with it.
    copies_[i] = shared->instantiate();
    copiedFrom_[i] = shared;
    return copies_[i].get();
}

std::vector<Material*> Renderer::materials() {
    std::vector<Material*> out;
    // Makes a copy for every filled slot; empty slots give null entries, so positions match the
    // slots.
    for (int i = 0; i < materialCount(); ++i) out.push_back(material(i));
    return out;
}

// Never makes a copy, so drawing leaves untouched renderers on the shared material.
Material* Renderer::drawMaterial(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= sharedMaterialList.size()) return nullptr;
    if (hasOwnCopy(index)) return copies_[static_cast<std::size_t>(index)].get();
    return sharedMaterialList[static_cast<std::size_t>(index)].get();
}

} // namespace eng
