/*
 * Owns the live objects and drives components through waking, enabling, starting, stepping and
 * destruction. New trees enter through adopt, which tracks their components in per-hook lists and
 * then wakes them; startPending and the three step passes work from those lists. Destruction has
 * two stages: destroy only queues, and flushDestroyed runs the callbacks, marks the targets dead
 * and lets compactLists free them. The lists hold raw pointers, so dead entries must leave them
 * before their owners are released. passChanges ties it together, telling the passes when their
 * remembered runners no longer hold.
 */
#include "platform/core/Scene.h"

#include <algorithm>
#include <functional>

#include "platform/core/Log.h"
#include "platform/core/Scheduler.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

namespace {
// Lists a tree with each parent ahead of its children.
void collect(GameObject& g, std::vector<GameObject*>& out) {
    out.push_back(&g);
    for (Transform* t : g.transform().children()) collect(t->gameObject(), out);
}

// Builds the objects and components of the copy, without their fields. map links originals to
// copies for later remapping, and comps remembers the pairs whose fields are still to be copied.
void copyInto(const GameObject& src, GameObject& dst, Remap& map, ObjectTree& out,
              std::vector<std::pair<const Component*, Component*>>& comps) {
    map[&src] = &dst;
    dst.setTag(src.tag());
    dst.setLayer(src.layer());
    dst.setActive(src.activeSelf());
    dst.transform().setLocalPosition(src.transform().localPosition());
    dst.transform().setLocalRotation(src.transform().localRotation());
    dst.transform().setLocalScale(src.transform().localScale());
    for (const auto& c : src.components()) {
        // Something destroyed but not yet freed is left out of the copy, and so is a dead child
        // with everything below it.
        if (!c->alive()) continue;
        Component* copy = dst.addComponentOfType(c->type());
        copy->setEnabled(c->enabled());
        map[c.get()] = copy;
        comps.emplace_back(c.get(), copy);
    }
    for (Transform* t : src.transform().children()) {
        const GameObject& child = t->gameObject();
        if (!child.alive()) continue;
        auto obj = std::make_unique<GameObject>(child.name());
        GameObject& ref = *obj;
        out.push_back(std::move(obj));
        ref.transform().setParent(&dst.transform(), false);
        copyInto(child, ref, map, out, comps);
    }
}
} // namespace

ObjectTree copyTree(const GameObject& original) {
    ObjectTree out;
    out.push_back(std::make_unique<GameObject>(original.name()));
    GameObject& root = *out.front();
    Remap map;
    std::vector<std::pair<const Component*, Component*>> comps;
    copyInto(original, root, map, out, comps);
    // Fields are copied once every copy exists, so references inside the tree can be remapped.
    for (auto [src, dst] : comps) {
        const TypeInfo& t = src->type();
        void* d = t.self(dst);
        // self takes a non-const pointer, hence the cast; the source is only read, through the
        // const void*.
        const void* s = t.self(const_cast<Component*>(src));
        for (const auto& f : t.fields) f.copy(d, s, map);
    }
    return out;
}

Scene::Scene(Scheduler& scheduler) : scheduler_(scheduler) {
    components_.reserve(1024);
}

// The teardown still calls the scheduler, which is held by reference, so the scheduler must
// outlive the scene.
Scene::~Scene() { clearAll(); }

GameObject& Scene::createObject(std::string name, Transform* parent) {
    ObjectTree tree;
    tree.push_back(std::make_unique<GameObject>(std::move(name)));
    return adopt(std::move(tree), parent, false);
}

void Scene::attach(ObjectTree& tree) {
    for (auto& obj : tree) {
        obj->scene_ = this;
        for (auto& c : obj->components_) track(c.get());
    }
}

// Takes a non-empty tree whose first object is the root. The order matters: the objects are marked
// inactive, given their parent, tracked and stored before refreshActive can wake them, so creation
// code already finds them in the scene.
GameObject& Scene::adopt(ObjectTree tree, Transform* parent, bool worldPositionStays) {
    GameObject& root = *tree.front();
    // A copy may carry active flags from its construction. Starting from inactive lets
    // refreshActive see the switch to active as a change.
    for (auto& obj : tree) obj->activeInHierarchy_ = false;
    if (parent) root.transform_.setParent(parent, worldPositionStays);
    attach(tree);
    for (auto& obj : tree) objects_.push_back(std::move(obj));
    if (!parent) roots_.push_back(&root);
    const GameObject* p = root.parent();
    root.refreshActive(p ? p->activeInHierarchy() : true);
    return root;
}

GameObject& Scene::instantiate(const GameObject& original, Transform* parent) {
    ObjectTree tree = copyTree(original);
    return adopt(std::move(tree), parent, false);
}

// position and rotation are in world space and are converted for the parent. If the parent is
// turned 90 degrees about up and the same turn is asked for, inverse(parent) * rotation leaves no
// local rotation.
GameObject& Scene::instantiate(const GameObject& original, const Vec3& position, const Quat& rotation, Transform* parent) {
    ObjectTree tree = copyTree(original);
    Transform& t = tree.front()->transform();
    // The pose is set before the copy wakes up, so creation code sees where it stands.
    t.setLocalPosition(parent ? Vec3(parent->worldToLocal() * Vec4(position, 1.0f)) : position);
    t.setLocalRotation(parent ? glm::inverse(parent->rotation()) * rotation : rotation);
    return adopt(std::move(tree), parent, false);
}

// Files a component under the step hooks its type declares, so a pass never visits types without
// that step. Existing type indexes are extended too, or searches through them would miss the
// newcomer.
void Scene::track(Component* c) {
    ++passChanges;
    components_.push_back(c);
    const unsigned hooks = c->type().hooks;
    if (hooks & kFixedUpdateHook) fixedUsers_.push_back(c);
    if (hooks & kUpdateHook) updateUsers_.push_back(c);
    if (hooks & kLateUpdateHook) lateUsers_.push_back(c);
    unstarted_.push_back(c);
    for (auto& [type, index] : typeIndex_)
        if (index.admits(c)) index.members.push_back(c);
}

// The verdict depends on the type alone, so matches runs once per type and index and its answer is
// reused.
bool Scene::TypeIndex::admits(const Component* c) {
    const auto [it, added] = verdicts.try_emplace(&c->type(), false);
    if (added) it->second = matches(c);
    return it->second;
}

// Appends without clearing, so the index must start empty or its members would appear twice.
void Scene::fillIndex(TypeIndex& index) const {
    // Neighbouring components often share a type: the last verdict answers them without a lookup.
    const TypeInfo* last = nullptr;
    bool lastAdmitted = false;
    for (Component* c : components_) {
        if (&c->type() != last) {
            last = &c->type();
            lastAdmitted = index.admits(c);
        }
        if (lastAdmitted) index.members.push_back(c);
    }
}

// Handles a component added to an object already in the scene. On an inactive object it is only
// tracked, and objectActivated wakes it later.
void Scene::componentAdded(Component& c) {
    track(&c);
    GameObject& g = c.gameObject();
    if (!g.activeInHierarchy()) return;
    // Set before the call, so that if awake switches the object off and on again, objectActivated
    // does not wake the component twice.
    c.awoken_ = true;
    c.awake();
    // awake may have destroyed or disabled the component or its object, or already caused the
    // enable call, so each condition is tested afresh.
    if (c.alive() && c.enabled_ && !c.enableSent_ && g.activeInHierarchy()) {
        c.markEnabled();
        c.onEnable();
    }
}

void Scene::objectActivated(GameObject& g) {
    // Callbacks may add components and make the vector reallocate, so the loop goes by index and
    // reads the size again each time. The awoken_ and enableSent_ flags keep such newcomers from
    // being called twice.
    for (std::size_t i = 0; i < g.components_.size(); ++i) {
        Component* c = g.components_[i].get();
        if (c->pendingDestroy_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->awake();
        }
        if (!g.activeInHierarchy()) return; // the creation call switched its own object off
        if (c->enabled_ && !c->enableSent_) {
            c->markEnabled();
            c->onEnable();
        }
    }
}

void Scene::objectDeactivated(GameObject& g) {
    for (std::size_t i = 0; i < g.components_.size(); ++i) {
        Component* c = g.components_[i].get();
        // Only a component that was told of its enabling is told of the opposite, so the two calls
        // stay paired.
        if (c->enableSent_) {
            c->enableSent_ = false;
            c->onDisable();
        }
    }
    // Comes after the onDisable calls, so routines started by them are covered as well.
    scheduler_.stopAllOn(g);
}

// Brings roots_ in line with the object's present parent. The searches make repeated calls
// harmless, and a new root goes to the end of the order.
void Scene::rootsChanged(GameObject& g) {
    const bool isRoot = g.parent() == nullptr;
    auto it = std::find(roots_.begin(), roots_.end(), &g);
    if (isRoot && it == roots_.end()) roots_.push_back(&g);
    if (!isRoot && it != roots_.end()) roots_.erase(it);
}

// Only queues the object: it stays alive and usable until flushDestroyed. The flag keeps a second
// request from queueing it twice.
void Scene::destroy(GameObject& g) {
    if (g.pendingDestroy_ || !g.alive()) return;
    g.pendingDestroy_ = true;
    pendingObjects_.push_back(&g);
}

void Scene::destroy(Component& c) {
    if (c.pendingDestroy_ || !c.alive()) return;
    c.pendingDestroy_ = true;
    pendingComponents_.push_back(&c);
}

// The flag goes on the root because clearForLoad looks at roots only; the whole tree is therefore
// kept.
void Scene::dontDestroyOnLoad(GameObject& g) { g.root().survivesLoad_ = true; }

void Scene::sendDestroy(GameObject& g) {
    // Children first.
    std::vector<Transform*> kids = g.transform().children();
    for (Transform* t : kids) sendDestroy(t->gameObject());
    for (std::size_t i = 0; i < g.components_.size(); ++i) {
        Component* c = g.components_[i].get();
        scheduler_.stopAll(*c);
        scheduler_.cancelAllInvokes(*c);
        // A component whose object was never active has had no awake, so it gets no onDestroy
        // either.
        if (c->awoken_) c->onDestroy();
    }
}

void Scene::destroyTree(GameObject& root) {
    // An object queued together with its parent may already have died in the parent's pass.
    if (!root.alive()) return;
    // Disable first: everything under it goes inactive in hierarchy order.
    if (root.activeInHierarchy()) {
        root.activeInHierarchy_ = true;
        const bool self = root.activeSelf_;
        // Clearing the object's own flag makes refreshActive switch the tree off. The flag is then
        // restored, so onDestroy callbacks still read the original activeSelf.
        root.activeSelf_ = false;
        root.refreshActive(true);
        root.activeSelf_ = self;
    }
    sendDestroy(root);
    // Gathered after the callbacks, so children attached by them are included, and before the
    // marking that ends the tree's life.
    std::vector<GameObject*> all;
    collect(root, all);
    root.transform_.detachFromParent();
    auto it = std::find(roots_.begin(), roots_.end(), &root);
    if (it != roots_.end()) roots_.erase(it);
    // Marking empties references but frees nothing. The memory stays until compactLists, so raw
    // pointers still in the queues can be tested with alive.
    for (GameObject* g : all) {
        for (auto& c : g->components_) c->markDestroyed();
        g->markDestroyed();
    }
    componentsDirty_ = true;
}

void Scene::destroyComponentNow(Component& c) {
    if (!c.alive()) return;
    // The component counts as alive through onDisable and onDestroy, so references to it still
    // work there; they read empty after markDestroyed.
    if (c.enableSent_) {
        c.enableSent_ = false;
        c.onDisable();
    }
    scheduler_.stopAll(c);
    scheduler_.cancelAllInvokes(c);
    if (c.awoken_) c.onDestroy();
    c.markDestroyed();
    componentsDirty_ = true;
}

bool Scene::flushDestroyed() {
    bool any = false;
    // Destruction callbacks may destroy more; keep going until nothing is pending.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        any = true;
        // The queue is moved out because callbacks may append to it during the loop. Those
        // additions are picked up by the next round of the while loop.
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (Component* c : comps) destroyComponentNow(*c);
        auto objs = std::move(pendingObjects_);
        pendingObjects_.clear();
        for (GameObject* g : objs) destroyTree(*g);
    }
    if (any) compactLists();
    return any;
}

void Scene::compactLists() {
    if (!componentsDirty_) return;
    // Remembered runners are positions in the user lists, and erasing entries shifts those
    // positions, so the change must be counted.
    ++passChanges;
    const auto dead = [](Component* c) { return !c->alive(); };
    for (auto* list : {&components_, &fixedUsers_, &updateUsers_, &lateUsers_, &unstarted_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    for (auto& [type, index] : typeIndex_)
        std::erase_if(index.members, dead);
    for (auto& obj : objects_) {
        // Dead objects are skipped here, since their components go with them in the erase below.
        if (!obj->alive()) continue;
        auto& cs = obj->components_;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return !c->alive(); }), cs.end());
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](const std::unique_ptr<GameObject>& g) { return !g->alive(); }),
                   objects_.end());
    componentsDirty_ = false;
}

// Removes the trees not marked to survive. The name changes after the flush, so destruction
// callbacks still see the old one.
void Scene::clearForLoad(std::string newName) {
    std::vector<GameObject*> doomed;
    for (GameObject* r : roots_)
        if (!r->survivesLoad_) doomed.push_back(r);
    for (GameObject* r : doomed) destroy(*r);
    flushDestroyed();
    name_ = std::move(newName);
}

// Unlike clearForLoad this takes surviving trees too. The destruction callbacks run before the
// lists are emptied.
void Scene::clearAll() {
    std::vector<GameObject*> doomed = roots_;
    for (GameObject* r : doomed) destroy(*r);
    flushDestroyed();
    objects_.clear();
    for (auto* list : {&components_, &fixedUsers_, &updateUsers_, &lateUsers_, &unstarted_}) list->clear();
    // Keeps a pass from using remembered positions in lists that are now empty.
    ++passChanges;
    typeIndex_.clear();
    roots_.clear();
}

GameObject* Scene::findWithTag(std::string_view tag) const {
    for (const auto& g : objects_)
        if (g->alive() && g->activeInHierarchy() && g->tag() == tag) return g.get();
    return nullptr;
}

std::vector<GameObject*> Scene::findGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto& g : objects_)
        if (g->alive() && g->activeInHierarchy() && g->tag() == tag) out.push_back(g.get());
    return out;
}

// The first part names a root and the rest is looked up below it: "Car/Body/Wheel" searches
// "Body/Wheel" under the root "Car". If that fails, the search goes on with the next root of the
// same name.
GameObject* Scene::findIncludingInactive(std::string_view path) const {
    const std::size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (GameObject* r : roots_) {
        if (!r->alive() || r->name() != first) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform().find(std::string(path.substr(slash + 1)))) return &t->gameObject();
    }
    return nullptr;
}

// With a slash the text is a path from a root; without one it matches an active object's name at
// any depth.
GameObject* Scene::find(std::string_view pathOrName) const {
    if (pathOrName.find('/') != std::string_view::npos) {
        GameObject* g = findIncludingInactive(pathOrName);
        return g && g->activeInHierarchy() ? g : nullptr;
    }
    for (const auto& g : objects_)
        if (g->alive() && g->activeInHierarchy() && g->name() == pathOrName) return g.get();
    return nullptr;
}

// Matches the exact type, not derived ones. A live instance supplied by the type is returned at
// once, active or not; otherwise an active object's component is preferred and the first inactive
// one is the fallback.
Component* Scene::findComponent(const TypeInfo& type) const {
    if (type.instance)
        if (Component* c = type.instance(); c && c->alive()) return c;
    Component* inactive = nullptr;
    for (Component* c : components_) {
        if (!c->alive() || &c->type() != &type) continue;
        if (c->gameObject().activeInHierarchy()) return c;
        if (!inactive) inactive = c;
    }
    return inactive;
}

void Scene::startPending() {
    // Nothing can have become due since the last pass without an enable.
    if (startScanEpoch_ == Component::enableEpoch()) return;
    // Recorded before the loop, so an enable caused by a start() makes the next call scan again.
    startScanEpoch_ = Component::enableEpoch();
    // Components made during a start() wait for the next pass, as they would in creation order.
    const std::size_t n = unstarted_.size();
    bool anyStarted = false;
    // start() may append to unstarted_, so the loop uses an index and a fixed count. The list must
    // not shrink meanwhile, so flushDestroyed has no place inside this loop or inside a step pass.
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = unstarted_[i];
        if (c->started_ || !c->isActiveAndEnabled()) continue;
        // Set before start(), so that a nested pass cannot start the component again.
        c->started_ = true;
        ++passChanges;
        anyStarted = true;
        c->start();
    }
    // Erased after the loop to keep its indexes steady. Components that are inactive or disabled
    // stay in the list for a later pass.
    if (anyStarted)
        unstarted_.erase(std::remove_if(unstarted_.begin(), unstarted_.end(), [](Component* c) { return c->started_; }),
                         unstarted_.end());
}

// Runs the step of every started, active and enabled component of `users`, in list order. A list
// of who ran is kept: while nothing that decides it has changed (passChanges), the next pass runs
// those without looking at the others, and should a step change anything, the pass goes on from
// there checking each one, as it would have anyway. (Components added during a pass wait for the
// next one, as before.)
void Scene::runPass(const std::vector<Component*>& users, PassRunners& runners, void (Component::*step)()) {
    const std::size_t n = users.size();
    std::size_t from = 0;
    // An equal counter means the remembered positions still name exactly the components that
    // should run.
    if (runners.at == passChanges) {
        const std::uint64_t at = runners.at;
        for (const std::uint32_t i : runners.list) {
            (users[i]->*step)();
            if (passChanges != at) {
                // With the list {0, 2, 5} and a change made by the step at 2, from becomes 3 and
                // the loop below checks 3, 4 and 5 itself. It is at least 1, so 0 can stand for an
                // undisturbed pass.
                from = i + 1;
                break;
            }
        }
        if (from == 0) return;
    }
    const std::uint64_t before = passChanges;
    const bool whole = from == 0;
    if (whole) runners.list.clear();
    for (std::size_t i = from; i < n; ++i) {
        Component* c = users[i];
        if (!c->started_ || !c->isActiveAndEnabled()) continue;
        // Recorded before the step runs, and only on a full scan; a resumed pass has seen just
        // part of the list.
        if (whole) runners.list.push_back(static_cast<std::uint32_t>(i));
        (c->*step)();
    }
    // The new list is trusted only if a full scan ended with the counter unchanged. Otherwise it
    // is marked stale and the next pass rebuilds it.
    runners.at = whole && passChanges == before ? before : PassRunners::kStale;
}

void Scene::fixedUpdatePass() { runPass(fixedUsers_, fixedRunners_, &Component::fixedUpdate); }

void Scene::updatePass() { runPass(updateUsers_, updateRunners_, &Component::update); }

void Scene::lateUpdatePass() { runPass(lateUsers_, lateRunners_, &Component::lateUpdate); }

void Scene::applicationPause(bool paused) {
    // The count is fixed first, so components added by a callback do not get this call; indexing
    // copes with the vector growing.
    const std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (components_[i]->isActiveAndEnabled()) components_[i]->onApplicationPause(paused);
}

void Scene::applicationFocus(bool focused) {
    const std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (components_[i]->isActiveAndEnabled()) components_[i]->onApplicationFocus(focused);
}

} // namespace eng
