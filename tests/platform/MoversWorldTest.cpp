#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/MoversWorld.h"

namespace {

// One Bullet world and what it owns, filled with the same content whatever the world's class.
struct World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    explicit World(bool movers) {
        if (movers) world = std::make_unique<eng::MoversWorld>(&dispatcher, &broadphase, &solver, &config);
        else world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        world->setForceUpdateAllAabbs(false);
        world->setGravity(btVector3(0, -9.81f, 0));
    }
    ~World() {
        for (auto& o : objects)
            if (o->getBroadphaseHandle()) world->removeCollisionObject(o.get());
    }

    btCollisionObject* addStatic(btCollisionShape* shape, const btVector3& at) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 0.1f * static_cast<float>(objects.size())), at));
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        o->forceActivationState(ISLAND_SLEEPING);
        world->addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    btRigidBody* addBody(btCollisionShape* shape, float mass, const btVector3& at, bool kinematic = false) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        auto b = std::make_unique<btRigidBody>(mass, nullptr, shape, inertia);
        b->setWorldTransform(btTransform(btQuaternion(btVector3(1, 0, 1).normalized(), 0.2f), at));
        if (kinematic) {
            b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            b->forceActivationState(DISABLE_DEACTIVATION);
        }
        btRigidBody* raw = b.get();
        world->addRigidBody(raw);
        objects.push_back(std::move(b));
        return raw;
    }
    // A sensor riding along: kinematic, no contact response, never asleep.
    btCollisionObject* addRider(btCollisionShape* shape, const btVector3& at) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        o->forceActivationState(DISABLE_DEACTIVATION);
        world->addCollisionObject(o.get(), btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::AllFilter);
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    void remove(btCollisionObject* o) {
        if (btRigidBody* b = btRigidBody::upcast(o)) world->removeRigidBody(b);
        else world->removeCollisionObject(o);
    }

    // Everything a step can change in every object, as bytes.
    std::string state() const {
        std::string s;
        const auto put = [&](const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); };
        for (const auto& o : objects) {
            put(&o->getWorldTransform(), sizeof(btTransform));
            const int act = o->getActivationState(), tag = o->getIslandTag(), companion = o->getCompanionId();
            const float hit = o->getHitFraction();
            put(&act, sizeof act);
            put(&tag, sizeof tag);
            put(&companion, sizeof companion);
            put(&hit, sizeof hit);
            if (const btRigidBody* b = btRigidBody::upcast(o.get())) {
                put(&b->getLinearVelocity(), sizeof(btVector3));
                put(&b->getAngularVelocity(), sizeof(btVector3));
            }
            if (o->getBroadphaseHandle()) {
                put(&o->getBroadphaseHandle()->m_aabbMin, sizeof(btVector3));
                put(&o->getBroadphaseHandle()->m_aabbMax, sizeof(btVector3));
            }
        }
        const int pairs = const_cast<btDbvtBroadphase&>(broadphase).getOverlappingPairCache()->getNumOverlappingPairs();
        put(&pairs, sizeof pairs);
        return s;
    }
};

// The world that visits only movers must step to the same bits as Bullet's own: a road of
// static pieces, two stacks of boxes (two islands, which settle and fall asleep), a kinematic
// pusher that wakes one of them, a sensor riding with it, and objects added and removed under
// way (each removal moves the world's last object into the gap).
TEST(MoversWorld, StepsToTheSameBitsAsBulletsOwnWorld) {
    btBoxShape piece(btVector3(4, 0.5f, 4)), box(btVector3(0.5f, 0.5f, 0.5f)), pusherShape(btVector3(1, 1, 1));
    btSphereShape ball(0.4f);
    World stock(false), lean(true);
    struct Handles {
        btCollisionObject* lateStatic = nullptr;
        btRigidBody* pusher = nullptr;
        btCollisionObject* rider = nullptr;
        std::vector<btRigidBody*> boxes;
    };
    const auto fill = [&](World& w) {
        Handles h;
        for (int i = 0; i < 40; ++i) w.addStatic(&piece, btVector3(8.0f * static_cast<float>(i % 8), -0.5f, 8.0f * static_cast<float>(i / 8)));
        for (int stack = 0; stack < 2; ++stack)
            for (int level = 0; level < 4; ++level)
                h.boxes.push_back(w.addBody(&box, 1.0f, btVector3(4.0f + 24.0f * static_cast<float>(stack), 0.6f + 1.1f * static_cast<float>(level), 4.0f)));
        h.pusher = w.addBody(&pusherShape, 0.0f, btVector3(-6, 1, 4), true);
        h.rider = w.addRider(&ball, btVector3(-6, 3, 4));
        return h;
    };
    Handles a = fill(stock), b = fill(lean);

    const float h = 1.0f / 120.0f;
    for (int step = 0; step < 900; ++step) {
        for (auto [w, hd] : {std::pair{&stock, &a}, std::pair{&lean, &b}}) {
            if (step >= 450) { // the pusher drives through the first stack once it has gone to sleep
                const btVector3 at(-6.0f + 0.05f * static_cast<float>(step - 450), 1.0f, 4.0f);
                hd->pusher->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
                hd->rider->setWorldTransform(btTransform(btQuaternion::getIdentity(), at + btVector3(0, 2, 0)));
            }
            if (step == 200) hd->lateStatic = w->addStatic(&piece, btVector3(40, 2, 40));
            if (step == 250) w->remove(w->objects[3].get()); // a road piece from the middle of the list
            if (step == 400) w->remove(hd->boxes[7]);         // the top of the second stack
            if (step == 500) w->addBody(&box, 1.0f, btVector3(28, 6, 4)); // dropped onto what is left
            if (step == 600) w->remove(hd->lateStatic);
            w->world->stepSimulation(h, 0, h);
        }
        const std::string x = stock.state(), y = lean.state();
        ASSERT_EQ(x.size(), y.size());
        const auto at = std::mismatch(x.begin(), x.end(), y.begin()).first - x.begin();
        ASSERT_EQ(at, static_cast<std::ptrdiff_t>(x.size())) << "the worlds part at step " << step << ", byte " << at;
        if (step == 449) {
            ASSERT_EQ(b.boxes[0]->getActivationState(), ISLAND_SLEEPING) << "the first stack never slept";
        }
    }
    // The scene did what it is there for: the first stack was asleep, then knocked over.
    EXPECT_GT(a.boxes[3]->getWorldTransform().getOrigin().distance(btVector3(4, 3.9f, 4)), 1.0f);
}

} // namespace
