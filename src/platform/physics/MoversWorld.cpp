#include "platform/physics/MoversWorld.h"

#include <new>

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

namespace eng {

// Bullet's island passes, over the movers alone. A static or kinematic object comes out of them
// with island tag -1 and companion -2, a moving one numbered in the world's order; every object
// they visit has its hit fraction reset.
class MoversWorld::Islands : public btSimulationIslandManager {
public:
    explicit Islands(MoversWorld& world) : world_(world) {}

    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        if (world != &world_) {
            btSimulationIslandManager::updateActivationState(world, dispatcher);
            return;
        }
        int index = 0;
        for (btCollisionObject* o : world_.movers()) {
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(btScalar(1));
        }
        initUnionFind(index);
        findUnions(dispatcher, world);
    }

    void storeIslandActivationState(btCollisionWorld* world) override {
        if (world != &world_) {
            btSimulationIslandManager::storeIslandActivationState(world);
            return;
        }
        int index = 0;
        btUnionFind& islands = getUnionFind();
        for (btCollisionObject* o : world_.movers()) {
            if (!o->isStaticOrKinematicObject()) {
                o->setIslandTag(islands.find(index));
                islands.getElement(index).m_sz = o->getWorldArrayIndex();
                o->setCompanionId(-1);
                ++index;
            } else {
                o->setIslandTag(-1);
                o->setCompanionId(-2);
            }
        }
    }

private:
    MoversWorld& world_;
};

MoversWorld::MoversWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                         btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    // The base made its own manager and owns it; ours takes its place (and its ownership).
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    m_islandManager = new (btAlignedAlloc(sizeof(Islands), 16)) Islands(*this);
}

bool MoversWorld::staysPut(const btCollisionObject& object) {
    return !btRigidBody::upcast(&object) && object.isStaticObject() && object.getActivationState() == ISLAND_SLEEPING;
}

void MoversWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    moversStale_ = true;
    if (object && staysPut(*object)) {
        // What the passes would leave on it, every sub-step.
        object->setIslandTag(-1);
        object->setCompanionId(-2);
        object->setHitFraction(btScalar(1));
    }
}

void MoversWorld::removeCollisionObject(btCollisionObject* object) {
    btDiscreteDynamicsWorld::removeCollisionObject(object);
    moversStale_ = true; // the last object took the removed one's place
}

void MoversWorld::removeRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::removeRigidBody(body);
    moversStale_ = true;
}

const std::vector<btCollisionObject*>& MoversWorld::movers() {
    if (moversStale_) {
        movers_.clear();
        for (int i = 0; i < m_collisionObjects.size(); ++i)
            if (!staysPut(*m_collisionObjects[i])) movers_.push_back(m_collisionObjects[i]);
        moversStale_ = false;
    }
    return movers_;
}

void MoversWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    // Objects that stay put are asleep: the base pass would leave them out too.
    for (btCollisionObject* o : movers())
        if (o->isActive()) updateSingleAabb(o);
}

void MoversWorld::saveKinematicState(btScalar timeStep) {
    for (btCollisionObject* o : movers()) {
        btRigidBody* body = btRigidBody::upcast(o);
        if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) body->saveKinematicState(timeStep);
    }
}

} // namespace eng
