#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Object.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Transform.h"

namespace eng {

class Component;
class Scene;
struct TypeInfo;

// A scene object: name, tag, layer, own active flag, transform, children and components.
class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int layer) {
        layer_ = layer & 31;
        transform_.touched(); // the physics world files colliders by layer
    }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Runs creation/enable (or disable) for every component whose state changes, in hierarchy order.
    void setActive(bool active);

    Scene* scene() const { return scene_; }
    bool isTemplate() const { return scene_ == nullptr; }
    GameObject* parent() const;
    GameObject& root();

    // Adds a component by C++ type or by registered type name; returns null for an unknown name.
    template <class T>
    T* addComponent() { return static_cast<T*>(addComponentOfType(T::staticType())); }
    Component* addComponent(std::string_view typeName);
    Component* addComponentOfType(const TypeInfo& type);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* getComponent() const;
    // getComponent<T>() for a caller that asks every step: `kept` holds the last answer, which
    // stays the answer while it lives (components are only ever added after those an object
    // has), so the list is walked again only when there was none or it is gone.
    template <class T>
    T* getComponent(Ref<T>& kept) const;
    template <class T>
    std::vector<T*> getComponents() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;
    Component* getComponent(std::string_view typeName) const;

    // Calls the named operation on every component of this object that has one; the broadcast form
    // includes all descendants. Returns the number of calls made.
    int sendMessage(std::string_view method, const nlohmann::json& args = nullptr);
    int broadcastMessage(std::string_view method, const nlohmann::json& args = nullptr);

    // Path of names from the scene root, "Canvas/Panel/Text".
    std::string path() const;

private:
    friend class Scene;
    friend class Transform;
    friend class Resources;
    void hierarchyChanged(bool wasActiveInHierarchy);
    void refreshActive(bool parentActive);

    Transform transform_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool pendingDestroy_ = false;
    bool survivesLoad_ = false;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* GameObject::getComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) return t;
    return nullptr;
}

template <class T>
T* GameObject::getComponent(Ref<T>& kept) const {
    if (T* t = kept.get(); t && &t->gameObject() == this) return t;
    kept = getComponent<T>();
    return kept.get();
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && scene_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (Transform* c : transform_.children())
        if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_ && scene_) return out;
    for (T* t : getComponents<T>()) out.push_back(t);
    for (Transform* c : transform_.children())
        for (T* t : c->gameObject().getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent())
        if (T* t = g->getComponent<T>()) return t;
    return nullptr;
}

} // namespace eng
