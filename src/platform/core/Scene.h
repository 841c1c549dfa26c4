#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/GameObject.h"

namespace eng {

class Scheduler;

// The objects of one detached tree, its root first; owns them until a scene adopts them.
using ObjectTree = std::vector<std::unique_ptr<GameObject>>;

// Copies a tree (any object and its descendants) with copied components and field values;
// references into the original tree are remapped to the copies.
ObjectTree copyTree(const GameObject& original);

// The live objects of the loaded scene plus the survivors of earlier ones. Owns the objects,
// keeps every component in creation order for the frame passes, and runs activation and
// destruction in the documented order.
class Scene {
public:
    explicit Scene(Scheduler& scheduler);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }

    // A new root object, active, in this scene.
    GameObject& createObject(std::string name = "GameObject", Transform* parent = nullptr);
    // Takes a detached tree (built by a loader or a copy; the root first) into the scene and
    // activates what is active, in hierarchy order.
    GameObject& adopt(ObjectTree tree, Transform* parent = nullptr, bool worldPositionStays = false);
    // A copy of any object (scene object or template) with references inside it remapped.
    GameObject& instantiate(const GameObject& original, Transform* parent = nullptr);
    GameObject& instantiate(const GameObject& original, const Vec3& position, const Quat& rotation, Transform* parent = nullptr);

    // Takes effect at the end of the frame.
    void destroy(GameObject& object);
    void destroy(Component& component);
    void dontDestroyOnLoad(GameObject& object);

    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag) const;
    GameObject* find(std::string_view pathOrName) const; // active objects only
    GameObject* findIncludingInactive(std::string_view path) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const;

    // The component a tool or a by-name call means by a type: the type's class-wide instance where
    // it has a live one, else the first of that type on an active object, else on an inactive one.
    Component* findComponent(const TypeInfo& type) const;

    const std::vector<GameObject*>& roots() const { return roots_; }
    const std::vector<Component*>& components() const { return components_; }

    // Frame passes.
    void startPending();
    void fixedUpdatePass();
    void updatePass();
    void lateUpdatePass();
    void applicationPause(bool paused);
    void applicationFocus(bool focused);
    // End of frame: pending destructions. Returns true when anything was destroyed.
    bool flushDestroyed();
    // Removes everything but survivors (before a scene load) and names the new scene.
    void clearForLoad(std::string newName);
    void clearAll();

    // Activation bookkeeping, called by GameObject.
    void objectActivated(GameObject& object);
    void objectDeactivated(GameObject& object);
    void componentAdded(Component& component);
    void rootsChanged(GameObject& object);

private:
    void attach(ObjectTree& tree);
    void destroyTree(GameObject& root);
    void destroyComponentNow(Component& component);
    void sendDestroy(GameObject& object);
    void compactLists();
    void track(Component* c);
    // Find-by-type index: for each class asked for, the scene's components of that class (or
    // derived from it) in creation order, built on the first query and kept up as components come
    // and go, so a lookup never walks the whole scene.
    struct TypeIndex {
        bool (*matches)(const Component*) = nullptr;
        std::vector<Component*> members;
        // A component is made by its type record (always the same class), so the answer for one
        // component of a type is the answer for all of them: a cast per type, not per component.
        std::unordered_map<const TypeInfo*, bool> verdicts;
        bool admits(const Component* c);
    };
    void fillIndex(TypeIndex& index) const;
    template <class T>
    static bool isA(const Component* c) {
        return dynamic_cast<const T*>(c) != nullptr;
    }
    template <class T>
    const std::vector<Component*>& ofType() const;
    mutable std::unordered_map<std::type_index, TypeIndex> typeIndex_;

    Scheduler& scheduler_;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> components_;
    // Subsets of components_ in the same order: the components whose type has a fixed, frame or
    // late step, and those not started yet.
    std::vector<Component*> fixedUsers_, updateUsers_, lateUsers_, unstarted_;
    // Which of a step list's components ran in its last pass (indices), and when that was.
    struct PassRunners {
        static constexpr std::uint64_t kStale = ~std::uint64_t{0};
        std::vector<std::uint32_t> list;
        std::uint64_t at = kStale;
    };
    PassRunners fixedRunners_, updateRunners_, lateRunners_;
    void runPass(const std::vector<Component*>& users, PassRunners& runners, void (Component::*step)());
    std::vector<GameObject*> pendingObjects_;
    std::vector<Component*> pendingComponents_;
    bool componentsDirty_ = false;
    std::uint64_t startScanEpoch_ = ~std::uint64_t{0};
};

template <class T>
const std::vector<Component*>& Scene::ofType() const {
    auto [it, added] = typeIndex_.try_emplace(std::type_index(typeid(T)));
    if (added) {
        it->second.matches = &Scene::isA<T>;
        fillIndex(it->second);
    }
    return it->second.members;
}

template <class T>
T* Scene::findObjectOfType(bool includeInactive) const {
    for (Component* c : ofType<T>()) {
        if (!c->alive() || (!includeInactive && !c->gameObject().activeInHierarchy())) continue;
        if (auto* t = dynamic_cast<T*>(c)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Scene::findObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (Component* c : ofType<T>()) {
        if (!c->alive() || (!includeInactive && !c->gameObject().activeInHierarchy())) continue;
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    }
    return out;
}

} // namespace eng
