// A room's model geom collides: it joins the broadphase's tree of static collision
// geoms while its room is in a world. Physics listens for the scene's rooms, from
// before the program's entry point.
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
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

struct eRoomBroadphaseInstall {
    eRoomBroadphaseInstall() {
        eSceneHooks::s_roomModelEntered = &RoomModelEntered;
        eSceneHooks::s_roomModelLeft = &RoomModelLeft;
    }
};
const eRoomBroadphaseInstall s_roomBroadphaseInstall;

}  // namespace
