// PhysicsWorld: the contacts of a step gathered into pairs, and the enter/stay/exit calls
// delivered to the colliders and bodies that take them.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace eng {

namespace {

// Solid contacts count as touching within this distance, as in common engines.
constexpr float kContactOffset = 0.01f;

} // namespace

// Only appends to entries_ and entryContacts_, so contacts of several sub-steps pile up until
// finishPairs() merges them. Both lists must be empty before the first sub-step of a step is
// gathered, since finishPairs() reads everything in them.
void PhysicsWorld::gatherContacts(int substep) {
    btDispatcher* d = world_->getDispatcher();
    const int manifolds = d->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* man = d->getManifoldByIndexInternal(m);
        const int points = man->getNumContacts();
        if (points == 0) continue;
        const PhysicsHandle* h0 = handleOf(man->getBody0());
        const PhysicsHandle* h1 = handleOf(man->getBody1());
        if (!h0 || !h1) continue;
        // A handle without a body stands for a collider's own object. Its velocity is that of the
        // owning body, or zero if it has none.
        const Rigidbody* b0 = h0->body ? h0->body : h0->collider->owner_;
        const Rigidbody* b1 = h1->body ? h1->body : h1->collider->owner_;
        const Vec3 v0 = b0 ? b0->preVelocity_ : Vec3(0.0f);
        const Vec3 v1 = b1 ? b1->preVelocity_ : Vec3(0.0f);
        // Marks where this manifold's entries begin, so its first point never joins an entry left
        // by an earlier manifold. Consecutive points of the same pair share one entry; a compound
        // that alternates between children may open several, which finishPairs() joins again.
        const std::size_t firstEntry = entries_.size();
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& cp = man->getContactPoint(p);
            Collider* c0 = colliderAt(*h0, cp.m_index0);
            Collider* c1 = colliderAt(*h1, cp.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const bool trigger = c0->isTrigger_ || c1->isTrigger_;
            // Bullet's distance is negative when shapes overlap. A gap of 0.005 therefore counts
            // as touching for two solid colliders but not when either one is a trigger.
            if (cp.getDistance() > (trigger ? 0.0f : kContactOffset)) continue;
            // The lower instance id becomes `a`, whatever order Bullet lists the bodies in, so a
            // pair has one key across manifolds and steps. With c0 = 7 and c1 = 3, flip is true, a
            // is 3 and b is 7.
            const bool flip = c0->instanceId() > c1->instanceId();
            Collider* a = flip ? c1 : c0;
            Collider* b = flip ? c0 : c1;
            const PairKey key{a->instanceId(), b->instanceId(), trigger};
            if (entries_.size() == firstEntry || entries_.back().key != key) {
                ContactEntry e;
                e.key = key;
                e.a = a;
                e.b = b;
                e.substep = substep;
                // Velocity of b relative to a; body0 is c0's side.
                e.relativeVelocity = flip ? v0 - v1 : v1 - v0;
                // An index rather than a pointer, because entryContacts_ may reallocate as it
                // grows. Points are added only to the newest entry, so each entry's contacts form
                // one unbroken run from here.
                e.firstContact = static_cast<std::uint32_t>(entryContacts_.size());
                e.seq = static_cast<std::uint32_t>(entries_.size());
                entries_.push_back(e);
            }
            // Trigger pairs need only the entry itself; they carry no points and no impulse.
            if (trigger) continue;
            ContactEntry& e = entries_.back();
            // Bullet's normal points from body1 towards body0.
            const Vec3 towards0 = toVec3(cp.m_normalWorldOnB);
            const Vec3 towardsA = flip ? -towards0 : towards0;
            ContactPoint point;
            point.point = toVec3((cp.m_positionWorldOnA + cp.m_positionWorldOnB) * btScalar(0.5));
            point.normal = towardsA;
            point.separation = cp.getDistance();
            point.thisCollider = a;
            point.otherCollider = b;
            entryContacts_.push_back(point);
            ++e.contactCount;
            // Sums the normal impulses as they act on `a`; friction is not included.
            e.impulse += towardsA * cp.getAppliedImpulse();
        }
    }
}

// Turns the step's entries into one PairState per key, then compares that list with the previous
// step's to sort pairs into enter, stay and exit. Both lists must be sorted by key for the
// comparison to work.
void PhysicsWorld::finishPairs() {
    // In pair order, arrivals in order within a pair (as a stable sort would, without its buffer).
    std::sort(entries_.begin(), entries_.end(), [](const ContactEntry& x, const ContactEntry& y) {
        return x.key < y.key || (x.key == y.key && x.seq < y.seq);
    });
    nextPairs_.clear();
    pairContacts_.clear();
    for (std::size_t i = 0; i < entries_.size();) {
        std::size_t j = i;
        PairState s;
        s.key = entries_[i].key;
        s.a = entries_[i].a;
        s.b = entries_[i].b;
        // The group's first entry is its earliest arrival, so the velocity is the one recorded at
        // the first contact of the step, while the impulse is summed over all sub-steps.
        s.relativeVelocity = entries_[i].relativeVelocity;
        int last = entries_[i].substep;
        for (; j < entries_.size() && entries_[j].key == s.key; ++j) {
            s.impulse += entries_[j].impulse;
            last = std::max(last, entries_[j].substep);
        }
        s.firstContact = static_cast<std::uint32_t>(pairContacts_.size());
        for (std::size_t k = i; k < j; ++k) {
            // Contact points come only from the last sub-step in which the pair touched. With
            // impulses 1, 2 and 3 in sub-steps 0, 1 and 2, the pair reports 6 in total but only
            // the points of sub-step 2.
            if (entries_[k].substep != last) continue;
            for (std::uint32_t c = 0; c < entries_[k].contactCount; ++c)
                pairContacts_.push_back(entryContacts_[entries_[k].firstContact + c]);
        }
        s.contactCount = static_cast<std::uint32_t>(pairContacts_.size()) - s.firstContact;
        nextPairs_.push_back(s);
        i = j;
    }
    exitEvents_.clear();
    enterEvents_.clear();
    stayEvents_.clear();
    std::size_t a = 0, b = 0;
    while (a < pairs_.size() || b < nextPairs_.size()) {
        // Merge walk over two sorted lists: old {P, Q} and new {Q, R} give exit P, stay Q, enter
        // R. The trigger flag is part of the key, so a pair that changes kind exits as one and
        // enters as the other.
        if (b == nextPairs_.size() || (a < pairs_.size() && pairs_[a].key < nextPairs_[b].key)) {
            PairState gone = pairs_[a++];
            // Its contact range referred to the previous pairContacts_, which has been refilled by
            // now, so an exit carries no points.
            gone.contactCount = 0;
            // A pair whose enter was never delivered ends silently, keeping enters and exits
            // matched.
            if (gone.announced) exitEvents_.push_back(gone);
        } else if (a == pairs_.size() || nextPairs_[b].key < pairs_[a].key) {
            enterEvents_.push_back(nextPairs_[b++].key);
        } else {
            // Carries over whether the enter has been delivered; without this every continuing
            // pair would look new to dispatchContacts().
            nextPairs_[b].announced = pairs_[a].announced;
            stayEvents_.push_back(nextPairs_[b].key);
            ++a;
            ++b;
        }
    }
    pairs_.swap(nextPairs_);
}

// ---- callbacks ----------------------------------------------------------------------------------

PhysicsWorld::PairState* PhysicsWorld::findPair(const PairKey& key) {
    // Binary search, valid because finishPairs() leaves pairs_ sorted. The result points into
    // pairs_, so it must not be used after callbacks that may change that list.
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const PairState& p, const PairKey& k) { return p.key < k; });
    return it != pairs_.end() && it->key == key ? &*it : nullptr;
}

// Components that hear about a collider's contacts: those on its object and on the object of
// its rigid body. Disabled components are called too; inactive objects are not. Callbacks may
// deliver again (a destroyed collider's exits), so scratch space is kept per nesting depth.
template <class F>
void PhysicsWorld::forEachRecipient(Collider& self, F&& call) {
    // Scratch objects sit behind unique_ptr, so a nested delivery that grows scratch_ leaves the
    // reference held here valid.
    if (scratch_.size() <= depth_) scratch_.push_back(std::make_unique<Scratch>());
    Scratch& s = *scratch_[depth_];
    struct Depth {
        std::size_t& d;
        explicit Depth(std::size_t& x) : d(x) { ++d; }
        ~Depth() { --d; }
    } guard(depth_);
    s.recipients.clear();
    GameObject& g = self.gameObject();
    // Takes a snapshot of the components first, because a callback may add or remove some while
    // the loop runs.
    for (const auto& c : g.components()) s.recipients.push_back(c.get());
    // A body on the collider's own object is skipped here, or its components would be called
    // twice.
    if (Rigidbody* body = self.owner_; body && &body->gameObject() != &g)
        for (const auto& c : body->gameObject().components()) s.recipients.push_back(c.get());
    // Indexing: a nested delivery may use the next depth's scratch, never this one.
    for (std::size_t i = 0; i < s.recipients.size(); ++i) {
        Component* c = s.recipients[i];
        // Tested right before each call, since an earlier callback may have destroyed the
        // component or deactivated its object.
        if (c->alive() && c->gameObject().activeInHierarchy()) call(*c);
    }
}

// Tells one side of a pair about the other. `flip` is true when self is the pair's `b`, whose view
// is the reverse of the stored data.
void PhysicsWorld::deliverSide(Collider& self, Collider& other, bool trigger, Phase phase, const PairState& p, bool flip) {
    // Only self has to be in the world; `other` may already have left it, which is what lets exits
    // name a departing collider.
    if (!self.inWorld() || !self.alive() || !other.alive()) return;
    if (trigger) {
        forEachRecipient(self, [&](Component& c) {
            switch (phase) {
            case Phase::Enter: c.onTriggerEnter(other); break;
            case Phase::Stay: c.onTriggerStay(other); break;
            case Phase::Exit: c.onTriggerExit(other); break;
            }
        });
        return;
    }
    if (collisions_.size() <= depth_) collisions_.push_back(std::make_unique<Collision>());
    // This object is reused by later deliveries at the same depth, so its contents hold only
    // during the callback. forEachRecipient() raises depth_ around the calls, which sends nested
    // deliveries to another one.
    Collision& col = *collisions_[depth_];
    col.collider = &other;
    col.rigidbody = other.world_ ? other.owner_ : nullptr;
    col.gameObject = &other.gameObject();
    col.thisCollider = &self;
    // If `b` moves at (0, -3, 0) relative to `a`, then `b`'s side is given (0, 3, 0). Impulse and
    // normals are reversed the same way.
    col.relativeVelocity = flip ? -p.relativeVelocity : p.relativeVelocity;
    col.impulse = flip ? -p.impulse : p.impulse;
    col.contacts.clear();
    for (std::uint32_t i = 0; i < p.contactCount; ++i) {
        ContactPoint cp = pairContacts_[p.firstContact + i];
        if (flip) {
            cp.normal = -cp.normal;
            std::swap(cp.thisCollider, cp.otherCollider);
        }
        col.contacts.push_back(cp);
    }
    forEachRecipient(self, [&](Component& c) {
        switch (phase) {
        case Phase::Enter: c.onCollisionEnter(col); break;
        case Phase::Stay: c.onCollisionStay(col); break;
        case Phase::Exit: c.onCollisionExit(col); break;
        }
    });
}

// Side `a` hears first. deliverSide() checks both colliders again for `b`, so a callback that
// destroys either one stops the second call. `p` must not live in pairs_, which callbacks may
// change.
void PhysicsWorld::deliverPair(const PairState& p, Phase phase) {
    deliverSide(*p.a, *p.b, p.key.trigger, phase, p, false);
    deliverSide(*p.b, *p.a, p.key.trigger, phase, p, true);
}

// Delivers the waiting exits of one collider at once and leaves the others for dispatchContacts().
// They are taken off pendingExits_ before any callback runs, so none is delivered twice and
// callbacks can change the list freely.
void PhysicsWorld::deliverExitsOf(Collider& gone) {
    std::vector<PendingExit> mine;
    for (auto it = pendingExits_.begin(); it != pendingExits_.end();) {
        if (it->gone.get() == &gone) {
            mine.push_back(*it);
            it = pendingExits_.erase(it);
        } else {
            ++it;
        }
    }
    for (const PendingExit& e : mine) {
        Collider* survivor = e.survivor.get();
        if (!survivor || !e.gone) continue;
        PairState p;
        p.key.trigger = e.trigger;
        p.relativeVelocity = e.relativeVelocity;
        // The stored velocity is already from the survivor's view, hence no flip. Only the
        // survivor is told.
        deliverSide(*survivor, gone, e.trigger, Phase::Exit, p, false);
    }
}

void PhysicsWorld::dispatchContacts() {
    // Pairs broken by a collider leaving the world since the last dispatch.
    auto pending = std::move(pendingExits_);
    // A moved-from vector has no guaranteed contents. Exits added by the callbacks below wait here
    // for the next dispatch.
    pendingExits_.clear();
    for (const PendingExit& e : pending) {
        Collider* survivor = e.survivor.get();
        Collider* gone = e.gone.get();
        if (!survivor || !gone) continue;
        PairState p;
        p.key.trigger = e.trigger;
        p.relativeVelocity = e.relativeVelocity;
        deliverSide(*survivor, *gone, e.trigger, Phase::Exit, p, false);
    }
    // Callbacks may change the lists (colliders leaving); work on copies and look pairs up again.
    // The copies are kept lists swapped in and out, so a steady step allocates nothing; a nested
    // dispatch (not expected) would get lists of its own.
    const bool nested = dispatching_;
    dispatching_ = true;
    std::vector<PairState> ownExits;
    std::vector<PairKey> ownEnters, ownStays;
    auto& exits = nested ? ownExits : dispatchExits_;
    auto& enters = nested ? ownEnters : dispatchEnters_;
    auto& stays = nested ? ownStays : dispatchStays_;
    exits.swap(exitEvents_);
    enters.swap(enterEvents_);
    stays.swap(stayEvents_);
    exitEvents_.clear();
    enterEvents_.clear();
    stayEvents_.clear();
    for (const PairState& p : exits) deliverPair(p, Phase::Exit);
    for (const PairKey& k : enters) {
        PairState* p = findPair(k);
        // An earlier callback may have ended the pair or taken one of its colliders out of the
        // world.
        if (!p || !p->a->inWorld() || !p->b->inWorld()) continue;
        // Set on the stored pair before the callbacks, because `p` may dangle once they have run.
        p->announced = true;
        const PairState copy = *p;
        deliverPair(copy, Phase::Enter);
    }
    for (const PairKey& k : stays) {
        PairState* p = findPair(k);
        if (!p) continue;
        // When two steps run before one dispatch, a pair that entered in the first is listed as a
        // stay by the second. It is still unannounced, so it gets its Enter here.
        const Phase phase = p->announced ? Phase::Stay : Phase::Enter;
        p->announced = true;
        const PairState copy = *p;
        deliverPair(copy, phase);
    }
    // Emptied but with capacity kept, so the next swap hands finishPairs() ready storage.
    exits.clear();
    enters.clear();
    stays.clear();
    dispatching_ = nested;
}

} // namespace eng
