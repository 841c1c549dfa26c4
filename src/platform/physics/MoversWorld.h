#pragma once
#include <vector>

#include <btBulletDynamicsCommon.h>

namespace eng {

// Bullet's dynamics world, stepping to the same bits, whose passes over every object in each
// sub-step (bounds refresh, kinematic velocities, the two island passes) visit only the objects
// that can move. A track is hundreds of static pieces and a race a handful of cars: those passes
// were a tenth of a race frame's instructions and half its data-cache misses.
//
// What a static piece would get from those passes it is given once, when it is added. So a
// plain collision object (not a rigid body) that was added static and asleep must stay so while
// it is in the world: to change either, take it out and add it again. Rigid bodies, and any
// object added moving or awake, are visited every sub-step, whatever they become.
class MoversWorld : public btDiscreteDynamicsWorld {
public:
    MoversWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                btCollisionConfiguration* config);

    void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) override;
    void removeCollisionObject(btCollisionObject* object) override;
    void removeRigidBody(btRigidBody* body) override;

    void updateAabbs() override;

    // The objects the passes visit, in the world's own order (that order decides the islands'
    // numbering and the order bounds reach the broadphase, so it is kept exactly).
    const std::vector<btCollisionObject*>& movers();

protected:
    void saveKinematicState(btScalar timeStep) override;

private:
    class Islands;
    static bool staysPut(const btCollisionObject& object);
    std::vector<btCollisionObject*> movers_;
    bool moversStale_ = true;
};

} // namespace eng
