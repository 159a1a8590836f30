// A room's model geom collides: it joins the broadphase's tree of static collision
// geoms while its room is in a world; so does an active static model, which leaves
// the tree, and the physics' caches, when it goes. Physics listens for the scene's
// rooms and models, from before the program's entry point.
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "scene/eGeom.h"
#include "scene/eSceneHooks.h"

namespace {

eCollisionGeomAABBTree* StaticTree() {
    ePhysics* physics = ePhysics::Get();
    eBroadphase* broadphase = physics ? physics->GetBroadphase() : nullptr;
    return broadphase ? &broadphase->GetStaticGeomTree() : nullptr;
}

void RoomModelEntered(eGeom* model) {
    if (eCollisionGeomAABBTree* tree = StaticTree()) tree->AddObject(eCollisionGeomAABBObject{model}, true);
}

void RoomModelLeft(eGeom* model) {
    if (eCollisionGeomAABBTree* tree = StaticTree()) tree->RemoveObject(eCollisionGeomAABBObject{model}, true);
}

void StaticGeomActive(eGeom* geom, bool active) {
    eCollisionGeomAABBTree* tree = StaticTree();
    if (!tree) return;
    // The tree asks for the transform while it files the entry: bring it up to date
    // first, so that the update does not come back into the tree half way.
    if (active) {
        geom->GetLocalToWorld();
        tree->AddObject(eCollisionGeomAABBObject{geom}, true);
    } else {
        tree->RemoveObject(eCollisionGeomAABBObject{geom}, true);
    }
}

void StaticGeomMoved(eGeom* geom) {
    if (eCollisionGeomAABBTree* tree = StaticTree()) tree->UpdateObject(eCollisionGeomAABBObject{geom});
}

void GeomLeftWorld(eGeom* geom) {
    if (ePhysics* physics = ePhysics::Get()) physics->InvalidateCacheEntries(geom);
}

struct eRoomBroadphaseInstall {
    eRoomBroadphaseInstall() {
        eSceneHooks::s_roomModelEntered = &RoomModelEntered;
        eSceneHooks::s_roomModelLeft = &RoomModelLeft;
        eSceneHooks::s_staticGeomActive = &StaticGeomActive;
        eSceneHooks::s_staticGeomMoved = &StaticGeomMoved;
        eSceneHooks::s_geomLeftWorld = &GeomLeftWorld;
    }
};
const eRoomBroadphaseInstall s_roomBroadphaseInstall;

}  // namespace
