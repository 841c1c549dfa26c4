#pragma once
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Material.h"

namespace eng {

// Base of everything drawn with materials. Holds the shared materials (resources) and, once code
// asks for material(), this renderer's own copies, so changing one object's look leaves the others
// alone.
class Renderer : public Component {
public:
    static void reflect(Fields<Renderer>& f);

    std::vector<Ref<Material>> sharedMaterialList; // data name "materials"
    bool castShadows = true;
    bool receiveShadows = true;

    // The first material resource assigned (not this renderer's copy).
    Material* sharedMaterial() const;
    // Replaces the first material; a copy made of the old one is dropped.
    void setSharedMaterial(Material* m);
    const std::vector<Ref<Material>>& sharedMaterials() const { return sharedMaterialList; }
    void setSharedMaterials(std::vector<Ref<Material>> list);
    // Assigning a material directly: same as setSharedMaterial.
    void setMaterial(Material* m) { setSharedMaterial(m); }

    // This renderer's own copy of material `index`, made from the shared one on first use and
    // drawn from then on. Null when the slot is empty.
    Material* material(int index = 0);
    std::vector<Material*> materials();
    bool hasOwnCopy(int index) const;

    // What slot `index` is drawn with: the own copy when there is one, else the shared material.
    Material* drawMaterial(int index) const;
    int materialCount() const { return static_cast<int>(sharedMaterialList.size()); }

    // Enabled renderers on active objects, in the order they were switched on.
    static const std::vector<Renderer*>& all();

    void onEnable() override;
    void onDisable() override;

private:
    std::vector<std::unique_ptr<Material>> copies_; // parallel to sharedMaterialList
    std::vector<const Material*> copiedFrom_;
};

} // namespace eng
