// The broadphase of the physics world: the rigid bodies in one dynamic tree, and the
// collision geoms in two (static models, and dynamic models whose colliders
// collide), which the collision queries walk.
#pragma once
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicAABBTree.h"
#include "scene/eGeom.h"

// A geom by its collision sphere, placed by its update transform: a cube around the
// centre of half-size max(radius, 0.01).
struct eCollisionGeomAABBObject {
    eGeom* geom = nullptr;

    void GetAABB(mBox* box) const;
    static int Compare(const eCollisionGeomAABBObject& a, const eCollisionGeomAABBObject& b) {
        return cRedBlackTreeCompare<eGeom*>::Compare(a.geom, b.geom);
    }
};

// A rigid body by the cull box the physics step keeps.
struct eRigidBodyStateAABBObject {
    eRigidBodyState* body = nullptr;

    void GetAABB(mBox* box) const { body->GetCullAABB(box); }
    static int Compare(const eRigidBodyStateAABBObject& a, const eRigidBodyStateAABBObject& b) {
        return cRedBlackTreeCompare<eRigidBodyState*>::Compare(a.body, b.body);
    }
};

using eCollisionGeomAABBTree =
    eDynamicAABBTree<eCollisionGeomAABBObject, eDynamicAABBTreeDefaultNode<eCollisionGeomAABBObject, 4>,
                     ePhysics::eAllocator>;
using eRigidBodyStateAABBTree =
    eDynamicAABBTree<eRigidBodyStateAABBObject, eDynamicAABBTreeDefaultNode<eRigidBodyStateAABBObject, 4>,
                     ePhysics::eAllocator>;

class eBroadphase {
public:
    eRigidBodyStateAABBTree& GetRigidBodyTree() { return m_rigidBodyTree; }
    eCollisionGeomAABBTree& GetStaticGeomTree() { return m_staticGeomTree; }
    eCollisionGeomAABBTree& GetDynamicGeomTree() { return m_dynamicGeomTree; }

    // Every pair that names the geom goes.
    void RemoveGeomPairs(eGeom* geom);

    // Rigid bodies (nothing while the world is disabled). A body belongs in the tree
    // while it collides, is not obliterated and has a collision mask, or is simulated
    // with a hit mask; checking files it or takes it out by that rule.
    void AddRigidBody(eRigidBodyState* body) { CheckRigidBody(body); }
    void CheckRigidBody(eRigidBodyState* body);
    // Out of the tree, its box emptied (only a body that collides).
    void RemoveRigidBody(eRigidBodyState* body);
    // Re-files a body in the tree after its box changed.
    void UpdateRigidBody(eRigidBodyState* body);
    // Re-scans the body's pairs.
    void UpdatePairs(eRigidBodyState* body);

private:
    eRigidBodyStateAABBTree m_rigidBodyTree;
    eCollisionGeomAABBTree m_staticGeomTree;
    eCollisionGeomAABBTree m_dynamicGeomTree;
};
