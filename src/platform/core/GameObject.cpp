/*
 * Keeps an object's effective active state in step with its own flag and its ancestors', and
 * holds, finds and calls its components. Both setActive and hierarchyChanged end in refreshActive,
 * which tells the scene about a change and then walks down the children. An object without a scene
 * just stores its flag and components, and no one is told.
 */
#include "platform/core/GameObject.h"

#include <deque>

#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

GameObject::GameObject(std::string name) : transform_(*this) { setName(std::move(name)); }

GameObject::~GameObject() {
    // All are marked before any is freed, so a component's destructor never meets an unmarked
    // sibling.
    for (auto& c : components_) c->markDestroyed();
}

GameObject* GameObject::parent() const {
    return transform_.parent() ? &transform_.parent()->gameObject() : nullptr;
}

GameObject& GameObject::root() { return transform_.root().gameObject(); }

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (!scene_) return;
    const GameObject* p = parent();
    // A root counts as having an active parent, so its own flag decides.
    refreshActive(p ? p->activeInHierarchy_ : true);
}

void GameObject::refreshActive(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    // Ends the walk early: below a child that is switched off itself, nothing changes when its
    // parent is toggled.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    ++passChanges;
    if (now) scene_->objectActivated(*this);
    else scene_->objectDeactivated(*this);
    // Callbacks may re-parent or deactivate; walk a copy and re-check each child's state. The
    // copies are kept per depth of the walk, so switching a prop on mid-race allocates nothing.
    // (A deque: a deeper walk adding its copy leaves this one where it is. Never destroyed, so a
    // scene torn down late in the program's exit still finds it.)
    static auto& copies = *new std::deque<std::vector<Transform*>>();
    static std::size_t depth = 0;
    if (copies.size() <= depth) copies.emplace_back();
    std::vector<Transform*>& kids = copies[depth];
    kids.assign(transform_.children().begin(), transform_.children().end());
    struct Deeper {
        Deeper() { ++depth; }
        ~Deeper() { --depth; }
    } deeper;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        GameObject& child = kids[i]->gameObject();
        // An earlier callback may have moved this child elsewhere or destroyed it.
        if (child.parent() != this || !child.alive()) continue;
        // Passes the current state, not `now`, because a callback may have switched this object
        // again during the walk.
        child.refreshActive(activeInHierarchy_);
    }
}

void GameObject::hierarchyChanged(bool wasActiveInHierarchy) {
    if (!scene_) return;
    scene_->rootsChanged(*this);
    const GameObject* p = parent();
    // The state from before the move is put back so that refreshActive can see the difference: an
    // active object put under an inactive parent goes from true to false and is deactivated.
    activeInHierarchy_ = wasActiveInHierarchy;
    ++passChanges;
    refreshActive(p ? p->activeInHierarchy_ : true);
}

Component* GameObject::addComponentOfType(const TypeInfo& type) {
    if (type.kind != TypeInfo::Kind::Component) return nullptr;
    std::unique_ptr<Component> c(type.createComponent());
    c->owner_ = this;
    c->type_ = &type;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // Comes last, so that whatever the scene runs for the new component finds its owner and type
    // set and the component in the list.
    if (scene_) scene_->componentAdded(*raw);
    return raw;
}

Component* GameObject::addComponent(std::string_view typeName) {
    const TypeInfo* t = TypeRegistry::instance().find(typeName);
    if (!t) {
        Log::error("addComponent: unknown component type \"" + std::string(typeName) + "\"");
        return nullptr;
    }
    return addComponentOfType(*t);
}

// Matches the exact registered name; the template form also finds derived types.
Component* GameObject::getComponent(std::string_view typeName) const {
    for (const auto& c : components_)
        if (c->alive() && c->typeName() == typeName) return c.get();
    return nullptr;
}

int GameObject::sendMessage(std::string_view method, const nlohmann::json& args) {
    int calls = 0;
    // A receiver may add components; index, don't iterate.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c->alive() || !c->hasOperation(method)) continue;
        c->call(method, args);
        ++calls;
    }
    return calls;
}

int GameObject::broadcastMessage(std::string_view method, const nlohmann::json& args) {
    int calls = sendMessage(method, args);
    // A copy, because receivers may re-parent children while the walk is under way.
    std::vector<Transform*> kids = transform_.children();
    for (Transform* t : kids)
        if (t->gameObject().alive()) calls += t->gameObject().broadcastMessage(method, args);
    return calls;
}

std::string GameObject::path() const {
    const GameObject* p = parent();
    return p ? p->path() + "/" + name() : name();
}

} // namespace eng
